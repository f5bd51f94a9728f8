/*
 * Gives this machine a lasting random name, kept in a small file. LoadOrCreateMachineName returns
 * only a name it has read back from that file, so after creating or replacing it the loop goes
 * round again. ThisMachineName keeps the result for the process.
 */
#include "service/machine_id.h"

#include <stdexcept>

#include "os/file_io.h"
#include "os/sync_files.h"
#include "service/version_vector.h"

namespace {

constexpr const char* kFileName = "machine-id";

std::string nameIn(const std::string& bytes) {
    std::string name = bytes;
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) {
        name.pop_back();
    }
    return IsMachineName(name) ? name : std::string();
}

}  // namespace

std::string NewMachineName() {
    static constexpr char digits[] = "0123456789abcdef";
    std::string name;
    for (const char byte : RandomBytes(8)) {
        const auto b = static_cast<unsigned char>(byte);
        name += digits[b >> 4];
        name += digits[b & 0x0F];
    }
    return name;
}

std::string LoadOrCreateMachineName(const std::string& folder) {
    const std::string path = JoinPath(folder, kFileName);
    // A first start takes two rounds, one to create and one to read; the third leaves room for
    // another process changing the file in between.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const FileContents kept = ReadWholeFile(path);
        if (kept.exists && kept.readable) {
            if (const std::string name = nameIn(kept.bytes); !name.empty()) {
                return name;
            }
            // Not ours to read (emptied or edited by hand): a fresh name stands in, put
            // in place atomically like the first one.
            const std::string name = NewMachineName();
            ReplaceFileAtomically(path, {name, "\n"});
            continue;
        }
        if (kept.exists) {
            // An unreadable file may still hold a good name, so it is not replaced.
            throw std::runtime_error("cannot read " + path);
        }
        MakeFolders(folder);
        CreateFileOnce(path, NewMachineName() + "\n");
    }
    throw std::runtime_error("no machine name could be kept in " + path);
}

const std::string& ThisMachineName() {
    // Should loading throw, the static stays uninitialised and the next call tries again.
    static const std::string name = LoadOrCreateMachineName(MachineStateFolder());
    return name;
}
