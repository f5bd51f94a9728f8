#include "platform/instance_guard.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

std::string SingleInstanceLockPath(const std::string& name) {
    // The runtime folder is per user and per log-on, like the guard itself must be.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        return std::string(runtime) + "/" + name;
    }
    return "/tmp/" + name + "-" + std::to_string(getuid());
}

bool AcquireSingleInstance(const std::string& name) {
    const std::string path = SingleInstanceLockPath(name);
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Without a lock file we cannot tell; running is better than refusing to.
        return true;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    // The descriptor stays open on purpose: the lock lasts until the process ends.
    return true;
}
