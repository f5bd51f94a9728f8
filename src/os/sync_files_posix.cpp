/*
 * Carries out the folder, file and machine operations with POSIX calls, and throwErrno turns the
 * failures callers must hear of into std::system_error. The durable writers keep one order:
 * writeAll hands over the bytes, the file is synced, and only then syncFolderOf syncs the folder
 * that names it. New names are put in place with link(), which refuses a taken one. ForeignFile
 * makes its checks in the constructor on the descriptor it has just opened, so read() works on the
 * very file that was checked.
 */
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "os/open_to_read_posix.h"
#include "os/sync_files.h"
#include "os/xdg_folders.h"

namespace {

// The default argument reads errno at the call, so it fits only right after the failing call;
// where a cleanup call comes in between, the saved value is passed instead.
[[noreturn]] void throwErrno(const std::string& what, int error = errno) {
    throw std::system_error(error, std::generic_category(), what);
}

// "/a/b" gives "/a", "/a" gives "/" and a bare "a" gives ".". The parent of "/" and of "." is the
// name itself, which is where MakeFolders stops climbing.
std::string parentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A new name in a folder lives only once the folder itself is on the disk.
void syncFolderOf(const std::string& path) {
    const int fd = open(parentOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// write() may take fewer bytes than it was given, so each round goes on from `done`. EINTR means
// that nothing was written, and the same piece is tried again.
void writeAll(int fd, const std::string& path, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwErrno("write " + path);
        }
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

std::string JoinPath(const std::string& folder, const std::string& name) {
    return folder + "/" + name;
}

// Names come in the order the system hands them out, unsorted.
std::vector<std::string> ListFolder(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = OpenFolderToRead(folder.c_str());
    if (dir == nullptr) {
        return names;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    closedir(dir);
    return names;
}

// stat() follows links, so a link to a folder counts as a folder here, while lstat() in
// IsSymbolicLink looks at the link itself.
bool IsFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsSymbolicLink(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string RealFolderPath(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) {
        return path;
    }
    std::string resolved = real;
    // realpath() allocates its result when given no buffer, so it is copied first and then freed
    // here.
    free(real);
    return resolved;
}

// Climbs to the nearest folder that exists, then creates on the way back: for "a/b/c" with only
// "a" there, "a/b" is made first and "a/b/c" after it.
void MakeFolders(const std::string& folder) {
    if (folder.empty() || IsFolder(folder)) {
        return;
    }
    const std::string parent = parentOf(folder);
    if (parent != folder) {
        MakeFolders(parent);
    }
    // EEXIST is accepted because another process may have made the folder since the check above.
    if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
        throwErrno("mkdir " + folder);
    }
}

bool MoveWithoutReplacing(const std::string& from, const std::string& to) {
    // link() refuses an existing name, and unlinking the old one afterwards leaves the
    // file at both names for a moment, never at none. Where links are not to be had
    // (some shared or foreign file systems), a checked rename does under our lock.
    if (link(from.c_str(), to.c_str()) == 0) {
        // When the old name cannot be removed, the file stays reachable under both names and the
        // caller gets an exception, not false.
        if (unlink(from.c_str()) != 0) {
            throwErrno("unlink " + from);
        }
        syncFolderOf(to);
        syncFolderOf(from);
        return true;
    }
    if (errno == EEXIST) {
        return false;
    }
    // These errors say that a hard link cannot be made here, not that the move is impossible, so
    // rename gets its turn. EXDEV comes along too, but rename cannot cross file systems either and
    // ends in the throw below.
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EXDEV &&
        errno != EMLINK) {
        throwErrno("link " + from + " to " + to);
    }
    struct stat st {};
    // rename() silently replaces a file at the target, so this look is what keeps an existing one.
    // lstat() also finds a link whose target is gone.
    if (lstat(to.c_str(), &st) == 0) {
        return false;
    }
    if (rename(from.c_str(), to.c_str()) != 0) {
        throwErrno("rename " + from + " to " + to);
    }
    syncFolderOf(to);
    syncFolderOf(from);
    return true;
}

bool CreateFileOnce(const std::string& path, const std::string& bytes, FileSync sync) {
    // Unique per process and call, so two threads making the file at once never share it.
    static std::atomic<unsigned> counter{0};
    // The temporary file sits beside the final one because link() works only within one file
    // system. For "log" in process 41 the first call uses "log.41-0.new".
    const std::string temp =
        path + "." + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".new";
    // O_TRUNC empties a file left under this name by a killed process that had the same id.
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        throwErrno("create " + temp);
    }
    try {
        writeAll(fd, temp, bytes);
        // The bytes must be on the disk before the final name exists, or a power cut could leave
        // that name on an empty file.
        if (sync == FileSync::Now && fsync(fd) != 0) {
            throwErrno("fsync " + temp);
        }
    } catch (...) {
        close(fd);
        unlink(temp.c_str());
        throw;
    }
    if (close(fd) != 0) {
        // Kept aside because unlink() may overwrite errno.
        const int error = errno;
        unlink(temp.c_str());
        throwErrno("close " + temp, error);
    }
    // This is the deciding step: link() creates the name or fails with EEXIST in one go, so of two
    // callers racing for it only one gets true.
    const bool created = link(temp.c_str(), path.c_str()) == 0;
    const int error = errno;
    // Done whatever the outcome: after a successful link the file lives on under `path`, otherwise
    // its bytes go away.
    unlink(temp.c_str());
    if (!created && error != EEXIST) {
        throwErrno("link " + temp + " to " + path, error);
    }
    if (created && sync == FileSync::Now) {
        syncFolderOf(path);
    }
    return created;
}

void AppendDurably(const std::string& path, std::size_t keepLength, const std::string& bytes) {
    struct stat before {};
    // Asked before the open, since O_CREAT does not tell whether the file is new, and only a new
    // one needs its folder synced.
    const bool existed = lstat(path.c_str(), &before) == 0;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        throwErrno("open " + path);
    }
    try {
        struct stat st {};
        if (fstat(fd, &st) != 0) {
            throwErrno("stat " + path);
        }
        // With keepLength 100 and a file of 130 bytes, the last 30 go and the new bytes start at
        // 100. A file shorter than keepLength is left as it is.
        if (static_cast<std::uint64_t>(st.st_size) > keepLength &&
            ftruncate(fd, static_cast<off_t>(keepLength)) != 0) {
            throwErrno("truncate " + path);
        }
        // The descriptor starts at offset 0 and ftruncate() does not move it, so without this the
        // new bytes would land on the old ones.
        if (lseek(fd, 0, SEEK_END) < 0) {
            throwErrno("seek " + path);
        }
        writeAll(fd, path, bytes);
        // fdatasync() also writes the changed file size, without which the appended bytes could
        // not be read back; it may leave out the timestamps.
        if (fdatasync(fd) != 0) {
            throwErrno("fsync " + path);
        }
    } catch (...) {
        close(fd);
        throw;
    }
    if (close(fd) != 0) {
        throwErrno("close " + path);
    }
    if (!existed) {
        syncFolderOf(path);
    }
}

void RemoveFile(const std::string& path) {
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        throwErrno("remove " + path);
    }
}

void OverwriteRecord(const std::string& path, const std::string& bytes) {
    if (IsSymbolicLink(path)) {
        unlink(path.c_str());
    }
    // Written over in place: ext4 flushes a file emptied and written again when it is
    // closed, which would cost every count a disk write the record does not need.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        throwErrno("open " + path);
    }
    try {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n =
                pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // A write of 0 bytes counts as a failure too, as the loop would otherwise never end.
            if (n <= 0) {
                throwErrno("write " + path);
            }
            done += static_cast<std::size_t>(n);
        }
        struct stat st {};
        // Cuts what a longer old record leaves behind: 12 new bytes over 20 old ones would keep 8
        // stale bytes at the end.
        if (fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) > bytes.size() &&
            ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) {
            throwErrno("truncate " + path);
        }
    } catch (...) {
        close(fd);
        throw;
    }
    close(fd);
}

FileTail ReadFileTail(const std::string& path, std::size_t maxBytes) {
    FileTail tail;
    const int fd = OpenToRead(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) {
            return tail;
        }
        throwErrno("open " + path);
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        // The error is chosen by hand, because a successful fstat() sets no errno for a file of
        // the wrong kind.
        throwErrno("read " + path, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    }
    tail.size = static_cast<std::uint64_t>(st.st_size);
    // For 1000 bytes and maxBytes 300 the tail starts at 700; a file of 200 bytes is read from 0.
    const std::uint64_t start = tail.size > maxBytes ? tail.size - maxBytes : 0;
    tail.bytes.resize(static_cast<std::size_t>(tail.size - start));
    std::size_t done = 0;
    while (done < tail.bytes.size()) {
        const ssize_t n = pread(fd, tail.bytes.data() + done, tail.bytes.size() - done,
                                static_cast<off_t>(start + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // When the file has been cut shorter meanwhile, the tail keeps what was read, while `size`
        // stays as measured above.
        if (n <= 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    close(fd);
    tail.bytes.resize(done);
    return tail;
}

ForeignFile::ForeignFile(const std::string& path, std::uint64_t maxBytes)
    : m_path(path), m_max(maxBytes) {
    // O_NOFOLLOW: a link is refused by the open itself, so nothing can swap one in
    // between a look and the open. O_NONBLOCK: a FIFO does not hold the open.
    const int fd = OpenToRead(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        // ELOOP is how O_NOFOLLOW reports a link at the end of the path.
        m_refusal = errno == ENOENT  ? ForeignRefusal::Missing
                    : errno == ELOOP ? ForeignRefusal::Link
                                     : ForeignRefusal::Unreadable;
        return;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        close(fd);
        // m_refusal still holds its initial Unreadable.
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        m_refusal = ForeignRefusal::NotRegular;
        return;
    }
    m_size = static_cast<std::uint64_t>(st.st_size);
    if (m_size > maxBytes) {
        close(fd);
        m_refusal = ForeignRefusal::TooLarge;
        return;
    }
    // Only a file that passed every check keeps its descriptor. The refusals above close theirs
    // and leave m_handle at -1, which the destructor and read() go by.
    m_handle = fd;
    m_refusal = ForeignRefusal::None;
}

ForeignFile::~ForeignFile() {
    if (m_handle >= 0) {
        close(static_cast<int>(m_handle));
    }
}

std::size_t ForeignFile::read(char* buffer, std::size_t count) {
    // A refused file reads as empty, and the bound looks like the end: with m_max 100 and m_read
    // 90, a request for 64 bytes is cut to 10 and the next one gets 0.
    if (m_handle < 0 || m_read >= m_max) {
        return 0;
    }
    // A file that grows while it is read still stops at the bound.
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, m_max - m_read));
    for (;;) {
        const ssize_t n = ::read(static_cast<int>(m_handle), buffer, count);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throwErrno("read " + m_path);
        }
        m_read += static_cast<std::uint64_t>(n);
        return static_cast<std::size_t>(n);
    }
}

bool SystemSaysSynced(const std::string&) {
    return false;
}

std::string HostIdentity() {
    std::string identity;
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        // The first of the two files that opens is used, with its line ending as read. Callers
        // keep a hash of the result, so changing its layout would make this machine look like
        // another.
        ForeignFile file(path, 4096);
        if (file.open()) {
            identity = file.readAll();
            break;
        }
    }
    char host[256] = {};
    // One byte is held back so that the zeroed array still ends the name if the call cuts it short
    // without a terminator.
    if (gethostname(host, sizeof host - 1) == 0) {
        identity += '\n';
        identity += host;
    }
    return identity;
}

std::string RandomBytes(std::size_t count) {
    std::string bytes(count, '\0');
    std::size_t done = 0;
    while (done < count) {
        // A large request may be answered in part or interrupted by a signal, hence the loop.
        const ssize_t n = getrandom(bytes.data() + done, count - done, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwErrno("getrandom");
        }
        done += static_cast<std::size_t>(n);
    }
    return bytes;
}

int CurrentUtcOffsetMinutes() {
    const std::time_t now = std::time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    // tm_gmtoff counts seconds east of UTC with daylight saving included: 32400 gives 540, -18000
    // gives -300.
    return static_cast<int>(local.tm_gmtoff / 60);
}

namespace {
// Not guarded by a lock, so it must be set while no other thread asks for the folder.
std::string g_machineStateFolderForTesting;
}  // namespace

void SetMachineStateFolderForTesting(const std::string& folder) {
    g_machineStateFolderForTesting = folder;
}

std::string MachineStateFolder() {
    if (!g_machineStateFolderForTesting.empty()) {
        return g_machineStateFolderForTesting;
    }
    return XdgFolder("XDG_STATE_HOME", ".local/state") + "/plaudex";
}
