#include "common/exe_path.h"

#include <unistd.h>
#include <vector>

namespace {

std::string& testingOverride() {
    static std::string path;
    return path;
}

}  // namespace

std::string ExecutablePath() {
    if (!testingOverride().empty()) {
        return testingOverride();
    }
    // readlink does not say how long the target is, so grow until it fits.
    std::vector<char> buf(256);
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) {
            return {};
        }
        if (static_cast<std::size_t>(n) < buf.size()) {
            return std::string(buf.data(), static_cast<std::size_t>(n));
        }
        buf.resize(buf.size() * 2);
    }
}

void SetExecutablePathForTesting(const std::string& path) {
    testingOverride() = path;
}
