#include "platform/instance_guard.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

std::string octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// A folder the lock may live in: a real folder of this user that nobody else can
// write to. Anyone who could would be able to take the lock first or swap the file.
void checkPrivateFolder(const std::string& folder, bool followLink) {
    struct stat st {};
    if ((followLink ? stat(folder.c_str(), &st) : lstat(folder.c_str(), &st)) != 0) {
        throw std::runtime_error("cannot use the folder " + folder +
                                 " for the single-instance lock: " + std::strerror(errno));
    }
    if (!S_ISDIR(st.st_mode)) {
        throw std::runtime_error("refusing the single-instance lock folder " + folder +
                                 ": it is not a folder");
    }
    if (st.st_uid != getuid()) {
        throw std::runtime_error("refusing the single-instance lock folder " + folder +
                                 ": it belongs to another user (uid " + std::to_string(st.st_uid) +
                                 ")");
    }
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        throw std::runtime_error("refusing the single-instance lock folder " + folder +
                                 ": others may write to it (mode " + octal(st.st_mode) + ")");
    }
}

std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) {
        return home;
    }
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) {
        return entry->pw_dir;
    }
    throw std::runtime_error("no home folder for the single-instance lock");
}

void makeFolder(const std::string& folder) {
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw std::runtime_error("cannot make the folder " + folder +
                                 " for the single-instance lock: " + std::strerror(errno));
    }
}

// `folder` and every missing folder above it, each made private as the XDG layout asks.
void makeFolders(const std::string& folder) {
    for (std::size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1)) {
        const std::string parent = folder.substr(0, slash);
        struct stat st {};
        if (stat(parent.c_str(), &st) != 0) {
            makeFolder(parent);
        }
    }
    makeFolder(folder);
}

std::string socketPath(const std::string& name) {
    return SingleInstanceFolder() + "/" + name + ".socket";
}

// The socket address of `path`; false when the path is too long for one.
bool socketAddress(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

}  // namespace

std::string SingleInstanceFolder() {
    // The runtime folder is per user and per log-on, like the guard itself must be.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        checkPrivateFolder(runtime, true);
        return runtime;
    }
    // The state folder, not the cache: cleaners empty caches, and a lock removed under
    // a running copy would let a second one start beside it.
    const char* state = std::getenv("XDG_STATE_HOME");
    const std::string base =
        state && state[0] == '/' ? std::string(state) : homeFolder() + "/.local/state";
    makeFolders(base);
    const std::string folder = base + "/plaudex";
    makeFolder(folder);
    checkPrivateFolder(folder, false);
    return folder;
}

std::string SingleInstanceLockPath(const std::string& name) {
    return SingleInstanceFolder() + "/" + name;
}

bool AcquireSingleInstance(const std::string& name) {
    const std::string path = SingleInstanceLockPath(name);
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        // The folder is ours, so nobody else stands in the way; running is better
        // than refusing for a file we cannot open.
        std::fprintf(stderr, "plaudex: cannot open the lock %s: %s\n", path.c_str(),
                     std::strerror(errno));
        return true;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    // The descriptor stays open on purpose: the lock lasts until the process ends.
    return true;
}

int OpenShowChannel(const std::string& name) {
    const std::string path = socketPath(name);
    sockaddr_un address;
    if (!socketAddress(path, address)) {
        std::fprintf(stderr, "plaudex: %s is too long for a local socket\n", path.c_str());
        return -1;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        std::fprintf(stderr, "plaudex: no local socket: %s\n", std::strerror(errno));
        return -1;
    }
    // We hold the lock, so a socket left there is a dead copy's.
    unlink(path.c_str());
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        chmod(path.c_str(), 0600) != 0 || listen(fd, 4) != 0) {
        std::fprintf(stderr, "plaudex: cannot listen on %s: %s\n", path.c_str(),
                     std::strerror(errno));
        close(fd);
        return -1;
    }
    return fd;
}

bool TakeShowRequest(int channel) {
    const int fd = accept4(channel, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    ucred peer{};
    socklen_t length = sizeof peer;
    const bool ours =
        getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == getuid();
    close(fd);
    return ours;
}

bool AskRunningCopyToShow(const std::string& name) {
    sockaddr_un address;
    if (!socketAddress(socketPath(name), address)) {
        return false;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (;;) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            return false;
        }
        const bool reached =
            connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        if (reached) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}
