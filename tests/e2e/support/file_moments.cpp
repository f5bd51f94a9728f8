// Lets an end-to-end test act at the one moment a fault matters, in the real binary:
// preloaded (LD_PRELOAD), it runs a command while the program makes a file durable, or
// fails a rename as a full disk or a folder refusing the new file would.
//
//   PLAUDEX_TEST_SYNC_PATH    when fsync or fdatasync is asked for a file whose path holds
//   PLAUDEX_TEST_SYNC_RUN     this text, first runs this shell command (once, while the
//                             file named by PLAUDEX_TEST_ONCE does not exist; it is made)
//   PLAUDEX_TEST_FAIL_RENAME  a rename whose target's path holds this text fails with
//                             ENOSPC (once, under the same PLAUDEX_TEST_ONCE rule)
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

int firstTime() {
    const char* once = getenv("PLAUDEX_TEST_ONCE");
    if (once == nullptr) {
        return 1;
    }
    int fd = open(once, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return 0;
    }
    close(fd);
    return 1;
}

void beforeSync(int fd) {
    const char* path = getenv("PLAUDEX_TEST_SYNC_PATH");
    const char* run = getenv("PLAUDEX_TEST_SYNC_RUN");
    if (path == nullptr || run == nullptr) {
        return;
    }
    char link[64];
    char target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0) {
        return;
    }
    target[n] = '\0';
    if (std::strstr(target, path) != nullptr && firstTime()) {
        if (std::system(run) != 0) {
            std::fprintf(stderr, "file_moments: '%s' failed\n", run);
        }
    }
}

}  // namespace

extern "C" int fdatasync(int fd) {
    static int (*real)(int) = nullptr;
    if (real == nullptr) {
        real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fdatasync"));
    }
    beforeSync(fd);
    return real(fd);
}

extern "C" int fsync(int fd) {
    static int (*real)(int) = nullptr;
    if (real == nullptr) {
        real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    }
    beforeSync(fd);
    return real(fd);
}

extern "C" int rename(const char* from, const char* to) {
    static int (*real)(const char*, const char*) = nullptr;
    if (real == nullptr) {
        real = reinterpret_cast<int (*)(const char*, const char*)>(dlsym(RTLD_NEXT, "rename"));
    }
    const char* fail = getenv("PLAUDEX_TEST_FAIL_RENAME");
    if (fail != nullptr && std::strstr(to, fail) != nullptr && firstTime()) {
        errno = ENOSPC;
        return -1;
    }
    return real(from, to);
}
