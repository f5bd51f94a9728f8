#include "os/instance_guard.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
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

// The runtime folder the system keeps for this user while they are logged in, found by
// the user id alone (cron, su and ssh shells often lack $XDG_RUNTIME_DIR); nothing when
// it is missing or not the user's alone.
std::string systemRuntimeFolder() {
    const std::string folder = g_userRuntimeFoldersRoot + "/" + std::to_string(getuid());
    struct stat st {};
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
        (st.st_mode & 077) != 0) {
        return {};
    }
    return folder;
}

// Where this process would listen: the session's runtime folder, else the system's
// folder of the user, else the lock's own folder.
std::string channelFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        checkPrivateFolder(runtime, true);
        return runtime;
    }
    if (std::string folder = systemRuntimeFolder(); !folder.empty()) {
        return folder;
    }
    return SingleInstanceFolder();
}

// The lock and the channel's address are per machine: a home shared over the network
// holds the files of every machine the user logs on to, and each may run its own copy.
std::string machineName(const std::string& name) {
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0 || host[0] == '\0' ||
        std::strchr(host, '/') != nullptr) {
        return name;
    }
    return name + "@" + host;
}

// Where every process of this user finds the running copy's channel.
std::string socketPath(const std::string& name) {
    return SingleInstanceLockPath(name) + ".socket";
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

std::string g_userRuntimeFoldersRoot = "/run/user";

std::string SingleInstanceFolder() {
    // The state folder, not the cache: cleaners empty caches, and a lock removed under
    // a running copy would let a second one start beside it. Not the runtime folder
    // either: whether a process knows it depends on how it was started, and the lock
    // must be found by every start of this user.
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
    return SingleInstanceFolder() + "/" + machineName(name);
}

bool AcquireSingleInstance(const std::string& name) {
    // The folder the channel will be in is checked first: a copy that cannot listen
    // safely does not start.
    channelFolder();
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

int OpenRequestChannel(const std::string& name) {
    std::string address;
    std::string listenPath;
    try {
        address = socketPath(name);
        const std::string folder = channelFolder();
        listenPath = folder == SingleInstanceFolder() ? address : folder + "/" + name + ".socket";
    } catch (const std::exception& e) {
        std::fprintf(stderr, "plaudex: %s\n", e.what());
        return -1;
    }
    sockaddr_un bound;
    if (!socketAddress(listenPath, bound)) {
        std::fprintf(stderr, "plaudex: %s is too long for a local socket\n", listenPath.c_str());
        return -1;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        std::fprintf(stderr, "plaudex: no local socket: %s\n", std::strerror(errno));
        return -1;
    }
    // We hold the lock, so a socket or link left there is a dead copy's.
    unlink(listenPath.c_str());
    if (bind(fd, reinterpret_cast<const sockaddr*>(&bound), sizeof bound) != 0 ||
        chmod(listenPath.c_str(), 0600) != 0 || listen(fd, 16) != 0) {
        std::fprintf(stderr, "plaudex: cannot listen on %s: %s\n", listenPath.c_str(),
                     std::strerror(errno));
        close(fd);
        return -1;
    }
    // The socket sits in the runtime folder this process was given; the lock's folder,
    // which every start finds, points to it.
    if (listenPath != address) {
        unlink(address.c_str());
        if (symlink(listenPath.c_str(), address.c_str()) != 0) {
            std::fprintf(stderr, "plaudex: cannot link %s to %s: %s\n", address.c_str(),
                         listenPath.c_str(), std::strerror(errno));
            unlink(listenPath.c_str());
            close(fd);
            return -1;
        }
    }
    return fd;
}

int AcceptRequester(int channel) {
    const int fd = accept4(channel, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
        return -1;
    }
    ucred peer{};
    socklen_t length = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != getuid()) {
        close(fd);
        return -1;
    }
    return fd;
}

bool ReadFromRequester(int connection, std::string& received) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = recv(connection, buffer, sizeof buffer, 0);
        if (n > 0) {
            received.append(buffer, static_cast<std::size_t>(n));
            if (received.size() > MaxRequestBytes) {
                return true;  // the scan refuses it
            }
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

void AnswerRequester(int connection, const ChannelReply& reply) {
    const std::string bytes = EncodeReply(reply);
    // The caller waits for this answer; one that stopped reading must not hold the
    // program, so the socket waits a little and then gives up.
    const int flags = fcntl(connection, F_GETFL);
    fcntl(connection, F_SETFL, flags & ~O_NONBLOCK);
    const timeval limit{1, 0};
    setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        sent += static_cast<std::size_t>(n);
    }
    close(connection);
}

void DropRequester(int connection) {
    close(connection);
}

namespace {

// Whether a copy holds the lock of `name` now. Only looks: a shared lock taken and let
// go at once, on a file it does not create.
bool lockHeld(const std::string& name) {
    const int fd = open(SingleInstanceLockPath(name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return held;
}

struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) {
            close(fd);
        }
    }
};

}  // namespace

AskOutcome AskRunningCopy(const std::string& name, const ChannelRequest& request,
                          ChannelReply& reply, int wait) {
    sockaddr_un address;
    if (!socketAddress(socketPath(name), address)) {
        return AskOutcome::NotRunning;
    }
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(wait);
    Descriptor socket_{-1};
    for (;;) {
        // Not blocking: with the copy's queue of callers full, a blocking connect would
        // wait for a place however long that takes. Full is EAGAIN, waited out below.
        socket_.fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (socket_.fd < 0) {
            return AskOutcome::NoAnswer;
        }
        if (connect(socket_.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            fcntl(socket_.fd, F_SETFL, fcntl(socket_.fd, F_GETFL) & ~O_NONBLOCK);
            break;
        }
        close(socket_.fd);
        socket_.fd = -1;
        // No socket and nobody holding the lock: nothing runs. A held lock is a copy that
        // is starting (it opens its channel right after the lock) or that runs without
        // a channel; it is given the time to answer.
        if (!lockHeld(name)) {
            return AskOutcome::NotRunning;
        }
        if (Clock::now() >= end) {
            return AskOutcome::NoAnswer;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ChannelRequest timed = request;
    const auto waitLeft =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    timed.waitMilliseconds = waitLeft > 0 ? static_cast<int>(waitLeft) : 1;
    const std::string bytes = EncodeRequest(timed);
    if (send(socket_.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(bytes.size())) {
        return AskOutcome::NoAnswer;
    }
    // From here on the copy may have run the request, whatever comes back.
    std::string received;
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0) {
            return AskOutcome::SentUnanswered;
        }
        pollfd p{socket_.fd, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return AskOutcome::SentUnanswered;
        }
        const ssize_t n = recv(socket_.fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return AskOutcome::SentUnanswered;
        }
        received.append(buffer, static_cast<std::size_t>(n));
        switch (ScanReply(received, reply)) {
            case ScanResult::Complete:
                return AskOutcome::Answered;
            case ScanResult::Invalid:
                return AskOutcome::SentUnanswered;
            case ScanResult::Incomplete:
                break;
        }
    }
}
