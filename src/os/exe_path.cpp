/*
 * Finds the running executable's path through /proc/self/exe unless an override is set; the
 * override is process-wide and has no lock.
 */
#include "os/exe_path.h"

#include <unistd.h>
#include <vector>

namespace {

std::string& pathOverride() {
    static std::string path;
    return path;
}

}  // namespace

std::string ExecutablePath() {
    if (!pathOverride().empty()) {
        return pathOverride();
    }
    // readlink does not say how long the target is, so grow until it fits.
    std::vector<char> buf(256);
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) {
            return {};
        }
        // A completely filled buffer may hold a cut path, so 256 bytes read into 256 count as too
        // long.
        if (static_cast<std::size_t>(n) < buf.size()) {
            return std::string(buf.data(), static_cast<std::size_t>(n));
        }
        buf.resize(buf.size() * 2);
    }
}

void SetExecutablePath(const std::string& path) {
    pathOverride() = path;
}

void SetExecutablePathForTesting(const std::string& path) {
    SetExecutablePath(path);
}
