#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "base/temporary_names.h"
#include "os/file_io.h"
#include "os/open_to_read_posix.h"

void (*g_iniCommitHookForTesting)(const std::string& tempPath) = nullptr;

namespace {

[[noreturn]] void throwErrno(const std::string& what, int error = errno) {
    throw std::system_error(error, std::generic_category(), what);
}

std::string dirPrefix(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string baseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a write must replace when links are followed: a link (chain) leads to its
// final target, also when that target does not exist yet, so the link itself stays a
// link. Each link must be the user's, in a folder of the user's that nobody else may
// write to; otherwise another user could have planted it (in /tmp, say) to make us
// overwrite a file of ours that it points at. This is the kernel's protected_symlinks
// rule made stricter, since our own rename would not be subject to it.
std::string resolveOwnedLinks(const std::string& path) {
    std::string target = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return target;
        }
        const std::string folder = dirPrefix(target).empty() ? "." : dirPrefix(target);
        struct stat folderStat {};
        if (stat(folder.c_str(), &folderStat) != 0) {
            throwErrno("stat " + folder);
        }
        if (st.st_uid != geteuid() || folderStat.st_uid != geteuid() ||
            (folderStat.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
            throwErrno("not following the link " + target + ": it or its folder is not yours alone",
                       EPERM);
        }
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1,
                         '\0');
        const ssize_t n = readlink(target.c_str(), link.data(), link.size());
        if (n < 0) {
            throwErrno("readlink " + target);
        }
        link.resize(static_cast<std::size_t>(n));
        target = !link.empty() && link.front() == '/' ? link : dirPrefix(target) + link;
    }
    throwErrno("follow " + path, ELOOP);
}

std::string writeTarget(const std::string& path, LinkRule links) {
    return links == LinkRule::FollowOwned ? resolveOwnedLinks(path) : path;
}

FileIdentity identityOf(const struct stat& st) {
    FileIdentity id;
    id.exists = true;
    id.device = static_cast<std::uint64_t>(st.st_dev);
    id.inode = static_cast<std::uint64_t>(st.st_ino);
    id.size = static_cast<std::uint64_t>(st.st_size);
    id.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    id.coarseTime = st.st_mtim.tv_nsec == 0;
    return id;
}

// One write(2) of `size` bytes that the seam may cut short or fail; errno set on failure.
ssize_t writeStep(FileStep step, const std::string& path, int fd, const char* data,
                  std::size_t size) {
    const FileFault fault = FileFaultAt(step, path);
    if (fault.error) {
        errno = fault.error.value();
        return -1;
    }
    return ::write(fd, data, fault.shortWrite ? std::min(size, *fault.shortWrite) : size);
}

// The temporary files of a target are named ".<file>.<pid>-<n>.tmp" beside it.
std::string temporaryPrefix(const std::string& target) {
    return "." + baseName(target) + ".";
}
constexpr std::string_view kTemporarySuffix = ".tmp";

}  // namespace

FileIdentity IdentifyFile(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        return {};
    }
    return identityOf(st);
}

CommitLock::CommitLock(const std::string& path) : m_handle(-1) {
    // The folder, not a file in it: a lock file would travel to other machines with a
    // synced folder, and the folder is there whenever the file can be.
    const std::string dir = dirPrefix(resolveOwnedLinks(path));
    const std::string folder = dir.empty() ? "." : dir;
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        throwErrno("open " + folder);
    }
    // Another writer of ours holds it for one commit, a few milliseconds; a holder
    // that never lets go must not freeze the program, so the wait is bounded.
    for (int waited = 0;; ++waited) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            break;
        }
        const int error = errno;
        if (error == EINTR) {
            continue;
        }
        if (error != EWOULDBLOCK) {
            // A file system without locks (some network shares): the identity check
            // before the rename is then the only guard, which is better than no save.
            close(fd);
            return;
        }
        if (waited >= 1000) {
            close(fd);
            throwErrno("lock " + folder, error);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_handle = fd;
}

CommitLock::~CommitLock() {
    if (m_handle >= 0) {
        // Closing the descriptor releases the lock.
        close(static_cast<int>(m_handle));
    }
}

FileContents ReadWholeFile(const std::string& path) {
    FileContents contents;
    // O_NONBLOCK: a FIFO or a device at the path must not hold the open until someone
    // writes to it; it is refused below as anything but a regular file is. A regular
    // file reads the same with the flag.
    const int fd = OpenToRead(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        contents.exists = errno != ENOENT;
        contents.readable = !contents.exists;
        contents.error = contents.exists ? errno : 0;
        return contents;
    }
    contents.exists = true;
    struct stat st {};
    const bool statted = fstat(fd, &st) == 0;
    if (!statted || !S_ISREG(st.st_mode)) {
        contents.error = !statted ? errno : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        if (statted && !S_ISDIR(st.st_mode)) {
            contents.errorText = "not a regular file";
        }
        close(fd);
        contents.readable = false;
        return contents;
    }
    contents.identity = identityOf(st);
    // Sized from fstat, grown should the file grow while we read it.
    std::string& data = contents.bytes;
    data.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t size = 0;
    for (;;) {
        if (size == data.size()) {
            data.resize(data.size() * 2);
        }
        const ssize_t n = read(fd, data.data() + size, data.size() - size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            contents.error = errno;
            close(fd);
            contents.readable = false;
            data.clear();
            return contents;
        }
        if (n == 0) {
            break;
        }
        size += static_cast<std::size_t>(n);
    }
    close(fd);
    data.resize(size);
    return contents;
}

AtomicFileWriter::AtomicFileWriter(const std::string& path, LinkRule links)
    : m_target(writeTarget(path, links)) {
    const std::string dir = dirPrefix(m_target);

    // lstat: under LinkRule::Replace a link here is replaced, never looked through.
    struct stat st {};
    bool exists = lstat(m_target.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) {
        throwErrno("stat " + m_target);
    }
    if (exists && S_ISLNK(st.st_mode)) {
        exists = false;
    }
    // Replacing by rename needs no write permission on the file itself, so check it:
    // a file nobody may write stays as it is, for root too, as a read-only file did for
    // the Windows program.
    if (exists && ((st.st_mode & 0222) == 0 || access(m_target.c_str(), W_OK) != 0)) {
        throwErrno("write " + m_target, EACCES);
    }

    // A hidden name beside the target, unique within this process and across processes.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; m_fd < 0; ++attempt) {
        m_temp = dir + temporaryPrefix(m_target) + std::to_string(getpid()) + "-" +
                 std::to_string(counter++) + std::string(kTemporarySuffix);
        // The mode is given here, never through the process-wide umask: a new file gets
        // the usual 0666 less the umask, an existing one its own mode, set below once
        // the temporary file is ours alone.
        m_fd = open(m_temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                    exists ? 0600 : 0666);
        if (m_fd < 0 && (errno != EEXIST || attempt > 100)) {
            throwErrno("create " + m_temp);
        }
    }
    if (exists) {
        if ((st.st_uid != geteuid() || st.st_gid != getegid()) &&
            fchown(m_fd, st.st_uid, st.st_gid) != 0) {
            // Only a privileged process may give a file away; keeping our own
            // ownership is the best left to us.
        }
        if (fchmod(m_fd, st.st_mode & 07777) != 0) {
            const int error = errno;
            discard();
            throwErrno("chmod " + m_temp, error);
        }
    }
}

AtomicFileWriter::~AtomicFileWriter() {
    discard();
}

void AtomicFileWriter::discard() noexcept {
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.empty()) {
        unlink(m_temp.c_str());
        m_temp.clear();
    }
}

void AtomicFileWriter::writeOut(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n =
            writeStep(FileStep::WriteTemporary, m_temp, m_fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwErrno("write " + m_temp);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void AtomicFileWriter::commit(const FileIdentity* expected, FileIdentity* written) {
    try {
        flush();
        if (const FileFault fault = FileFaultAt(FileStep::SyncTemporary, m_temp); fault.error) {
            throw std::system_error(fault.error, "fsync " + m_temp);
        }
        if (fsync(m_fd) != 0) {
            throwErrno("fsync " + m_temp);
        }
        // The rename keeps the inode and the time of the last write, so this is the
        // identity the target will have.
        struct stat done {};
        if (written != nullptr && fstat(m_fd, &done) != 0) {
            throwErrno("stat " + m_temp);
        }
        const int closed = close(m_fd);
        m_fd = -1;
        if (closed != 0) {
            throwErrno("close " + m_temp);
        }
        if (g_iniCommitHookForTesting != nullptr) {
            g_iniCommitHookForTesting(m_temp);
        }
        if (expected != nullptr && IdentifyFile(m_target) != *expected) {
            throw FileChangedMeanwhile(m_target + " changed while it was being saved");
        }
        if (rename(m_temp.c_str(), m_target.c_str()) != 0) {
            throwErrno("rename " + m_temp + " to " + m_target);
        }
        if (written != nullptr) {
            *written = identityOf(done);
        }
    } catch (...) {
        discard();
        throw;
    }
    m_temp.clear();

    // Make the rename itself durable. File systems that cannot sync a folder say so
    // with EINVAL; that is no failure of ours. Any other failure comes too late to
    // undo anything: the new file is in place and every reader sees it, so the commit
    // stands, and calling it failed would make the caller do it again. Only a crash of
    // the system before the disk catches up could still lose it, which is said.
    const std::string dir = dirPrefix(m_target);
    const std::string folder = dir.empty() ? "." : dir;
    int error = FileFaultAt(FileStep::AfterReplace, m_target).error.value();
    if (error == 0) {
        const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd >= 0) {
            error = fsync(dirFd) != 0 ? errno : 0;
            close(dirFd);
        }
    }
    if (error != 0 && error != EINVAL && error != EROFS) {
        std::fprintf(stderr,
                     "plaudex: %s is saved, but the folder could not be synced (fsync %s: %s); "
                     "a system crash now could still lose the change\n",
                     m_target.c_str(), folder.c_str(), std::strerror(error));
    }
}

void AppendWholeOrNothing(const std::string& path, std::string_view bytes) {
    // The link check and the open are two steps; O_NOFOLLOW makes a link put in place
    // of the checked target between them fail instead of being followed.
    const std::string target = resolveOwnedLinks(path);
    const int fd =
        open(target.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        throwErrno("open " + path);
    }
    // Where this append's own bytes begin and end. Each O_APPEND write lands at the end
    // of the file as it is at that moment, so another process may have appended
    // between our open and our first write, or between two of ours.
    off_t ownStart = -1;
    off_t ownEnd = -1;
    bool onePiece = true;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            writeStep(FileStep::Append, path, fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            // Whatever part of the line reached the file goes again, so that the next
            // line starts where this one should have; but only while our bytes are the
            // file's last ones. Cutting further would take another process's line.
            struct stat st {};
            if (done > 0 && onePiece && fstat(fd, &st) == 0 && st.st_size == ownEnd &&
                ftruncate(fd, ownStart) != 0) {
                // The line stays cut; the error below says why it failed.
            }
            close(fd);
            throwErrno("write " + path, error);
        }
        const off_t end = lseek(fd, 0, SEEK_CUR);
        const off_t start = end - static_cast<off_t>(n);
        if (done == 0) {
            ownStart = start;
        } else if (start != ownEnd) {
            // Someone else's bytes sit between ours: ours are no longer one piece, and
            // none of them is cut.
            onePiece = false;
        }
        ownEnd = end;
        done += static_cast<std::size_t>(n);
    }
    if (close(fd) != 0) {
        throwErrno("close " + path);
    }
}

void RemoveStaleTemporaries(const std::string& path, LinkRule links) {
    std::string target;
    try {
        target = writeTarget(path, links);
    } catch (const std::system_error&) {
        return;
    }
    const std::string dir = dirPrefix(target);
    const std::string prefix = temporaryPrefix(target);
    DIR* folder = OpenFolderToRead(dir.empty() ? "." : dir.c_str());
    if (folder == nullptr) {
        return;
    }
    while (const dirent* entry = readdir(folder)) {
        const std::string_view name = entry->d_name;
        const unsigned long pid = TemporaryWriterPid(name, prefix);
        if (pid == 0 || pid == static_cast<unsigned long>(getpid())) {
            continue;
        }
        // A process that still runs may be writing it (EPERM: it runs, but is not ours).
        if (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM) {
            continue;
        }
        unlink((dir + std::string(name)).c_str());
    }
    closedir(folder);
}

bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::FILE* OpenForReading(const std::string& path) {
    return std::fopen(path.c_str(), "rb");
}
