#include <dlfcn.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "main/part_entry.h"

// `plaudex`: runs the part of the program it was asked for in its own process, the
// command line (any argument) or the tray (none), each a module beside it or in an
// install tree's lib/plaudex/. So the command line loads no GUI library, and the tray
// costs no second exec. It uses the C library alone: what it maps stays beside the tray
// for as long as the tray runs, and that is a few pages.
int main(int argc, char** argv) {
    const bool commandLine = argc > 1;
    const char* const part = commandLine ? "plaudex-cli.so" : "plaudex-tray.so";
    const char* const entry = commandLine ? CommandLineEntryName : TrayEntryName;
    char folder[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", folder, sizeof folder - 1);
    if (length <= 0) {
        fputs("plaudex: cannot tell where this program is (/proc/self/exe)\n", stderr);
        return 1;
    }
    folder[length] = '\0';
    *strrchr(folder, '/') = '\0';  // the kernel's path is absolute

    // Joined by hand: printf's machinery would be mapped beside the tray for nothing.
    char beside[PATH_MAX + 32];
    char installed[PATH_MAX + 32];
    stpcpy(stpcpy(stpcpy(beside, folder), "/"), part);
    stpcpy(stpcpy(stpcpy(installed, folder), "/../lib/plaudex/"), part);
    const char* const candidates[] = {beside, installed};
    for (const char* path : candidates) {
        if (access(path, R_OK) != 0) {
            continue;
        }
        // Lazy binding: the toolkit's functions are bound as they are first called, not
        // all before the icon shows. Never closed: the part runs until the process ends.
        void* module = dlopen(path, RTLD_LAZY | RTLD_LOCAL);
        if (module == nullptr) {
            fprintf(stderr, "plaudex: cannot load %s: %s\n", path, dlerror());
            return 1;
        }
        const auto run = reinterpret_cast<PartEntry>(dlsym(module, entry));
        if (run == nullptr) {
            fprintf(stderr, "plaudex: %s is not a part of this program\n", path);
            return 1;
        }
        return run(argc, argv);
    }
    fprintf(stderr, "plaudex: %s was not found: neither %s nor %s exists\n", part, beside,
            installed);
    return 1;
}
