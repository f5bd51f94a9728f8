#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// The few file operations under the INI store, the history log and the report. They are the
// operating system's business, so each has one side per system (file_io_posix.cpp,
// file_io_win32.cpp) behind this one interface. Failures throw std::system_error
// whose text names the step and the file.

// Called, when set, after a temporary file is written, synced and closed and before
// it replaces its target. Tests set it to throw, standing for a crash at the one
// instant where two copies of the file exist.
extern void (*g_iniCommitHookForTesting)(const std::string& tempPath);

// The steps of the layer that the disk or the system may fail. Each system's side asks
// FileFaultAt before doing one, so that a test can make it fail as a full disk or a
// failing device would, and show what the layer and its callers do then.
enum class FileStep {
    // One write into an AtomicFileWriter's temporary file.
    WriteTemporary,
    // Flushing the temporary file to the disk, before it replaces its target.
    SyncTemporary,
    // After the target was replaced: making the replace itself durable (the folder's
    // fsync on POSIX). The new file is in place whatever happens here.
    AfterReplace,
    // One write of AppendWholeOrNothing.
    Append,
};

// What a test makes of one step; the default lets it run.
struct FileFault {
    // Set: the step fails with this error before doing anything (errno values in
    // std::generic_category, Windows' in std::system_category).
    std::error_code error;
    // A write: only this many bytes of it go out, as a disk that fills up part way
    // through a write lets them. The write after it is asked again.
    std::optional<std::size_t> shortWrite;
};

// Called at each step with the file it concerns. It may act on the files meanwhile
// (standing for another process), and tells what becomes of the step. Empty: nothing
// is injected, as outside tests.
using FileFaultHook = std::function<FileFault(FileStep step, const std::string& path)>;
void InjectFileFaultsForTesting(FileFaultHook hook);
// What the installed hook makes of `step`; for the system sides.
FileFault FileFaultAt(FileStep step, const std::string& path);

// What tells one version of a file from another without reading it: on POSIX the
// device, inode, size and modification time to the nanosecond; on Windows the volume
// serial, file index, size and last write time. A replace by rename gives a new inode
// or file index, an edit in place a new size or time.
struct FileIdentity {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    // Nanoseconds on POSIX, 100-nanosecond ticks on Windows.
    std::int64_t modified = 0;
    // True when the file system keeps whole seconds only (FAT, some network shares):
    // two writes within one second may then look alike, so the bytes must decide.
    bool coarseTime = false;

    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file at `path` (a link followed); `exists` is false when there
// is none or it cannot be looked at. One stat.
FileIdentity IdentifyFile(const std::string& path);

// Raised by ReplaceFileAtomically when the target is no longer the file the caller
// read: someone replaced or changed it meanwhile, so the new content would revert
// their change. Nothing was written; the caller reads again and retries.
class FileChangedMeanwhile : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Our advisory lock on commits to the file at `path`, held while the object lives.
// Only our own writers take it, and only around a commit (read, change, replace), so
// readers never wait and two writers of ours never interleave. On POSIX it is a
// `flock` on the target's folder (no file of ours left in a synced folder); on Windows
// `LockFileEx` on a hidden lock file beside the target. Waits a bounded time for
// another holder, then throws std::system_error.
class CommitLock {
public:
    explicit CommitLock(const std::string& path);
    ~CommitLock();
    CommitLock(const CommitLock&) = delete;
    CommitLock& operator=(const CommitLock&) = delete;

private:
    std::intptr_t m_handle;
};

struct FileContents {
    bool exists = false;    // false: there is no such file, which is no error
    bool readable = true;   // false: it exists but could not be read as a regular file
    int error = 0;          // why it could not be read (an errno value)
    std::string errorText;  // the system's own words for it, when they say more (Windows)
    std::string bytes;
    // The identity of the very file the bytes came from.
    FileIdentity identity;
};

// True when `path` names a regular file (links followed); unreadable counts as absent.
bool IsRegularFile(const std::string& path);

// The file at `path` opened for binary reading, or null with errno set. On Windows
// the path goes to the wide call, so any folder name opens.
std::FILE* OpenForReading(const std::string& path);

// The whole content of the file at `path`. Anything but a regular file (a folder, a
// FIFO, a device) is neither read nor waited on: `readable` is false, with the reason.
FileContents ReadWholeFile(const std::string& path);

// How a write treats a symbolic link that stands where its file belongs.
enum class LinkRule {
    // The user's own files (the INI, the log), which the user may keep elsewhere: the
    // link is followed, but only when it and the folder it sits in are the user's and
    // nobody else may write to that folder. Otherwise the write is refused: someone
    // else could have planted the link to make us overwrite another file.
    FollowOwned,
    // Files the program makes afresh (the report): never written through a link; a
    // link in their place is replaced by a regular file.
    Replace,
};

// A file that appears whole or not at all, written as it is produced, so that a large
// one is never held whole in memory. It goes to a temporary file beside its target
// (so the rename never crosses file systems), is flushed to the disk and renamed over
// the target; a crash leaves the old file or the new one, never a mix. A new file gets
// the usual mode (0666 less the umask, which is never touched), an existing one keeps
// its own. A target nobody may write is refused, as a read-only file would be.
// Dropped without commit(), the temporary file is removed. Failures throw
// std::system_error whose text names the step and the file.
class AtomicFileWriter {
public:
    AtomicFileWriter(const std::string& path, LinkRule links);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Buffered.
    void write(std::string_view bytes);
    // With `expected`, the target's identity is compared just before the rename; when it
    // differs (a writer that takes no lock of ours replaced the file), nothing is
    // written and FileChangedMeanwhile is thrown. With `written`, the identity of the
    // new file is stored there, taken from the file written, so a writer that comes
    // right after the rename is not mistaken for ourselves. Once the target is replaced
    // the commit has happened: a failure to make that durable is only said on stderr.
    void commit(const FileIdentity* expected = nullptr, FileIdentity* written = nullptr);
    // The file that commit() replaces: the path, or where its links lead.
    const std::string& target() const { return m_target; }

private:
    void flush();
    void writeOut(std::string_view bytes);
    void discard() noexcept;

    std::string m_target;
    std::string m_temp;
    int m_fd = -1;                   // the POSIX side's descriptor
    void* m_handle = nullptr;        // the Windows side's HANDLE
    unsigned long m_attributes = 0;  // the Windows side: the target's, to carry over
    std::string m_buffer;
};

// Replaces the file at `path` with the pieces written one after another, through one
// AtomicFileWriter (`expected` and `written` as its commit takes them).
void ReplaceFileAtomically(const std::string& path, const std::vector<std::string_view>& pieces,
                           LinkRule links = LinkRule::FollowOwned,
                           const FileIdentity* expected = nullptr, FileIdentity* written = nullptr);

// Appends `bytes` to the file at `path`, creating it when missing, whole or not at
// all: when the disk fills in the middle, what this append wrote is cut off again, so
// a later append never continues a broken line. Only its own bytes go: when another
// process appended after them meanwhile, the partial line stays (a reader takes a line
// without its end as broken) rather than cutting the other's line. A link is followed as
// FollowOwned says.
void AppendWholeOrNothing(const std::string& path, std::string_view bytes);

// Removes the temporary files that an interrupted AtomicFileWriter of `path` left
// beside its target, except those whose writing process is still running.
void RemoveStaleTemporaries(const std::string& path, LinkRule links = LinkRule::FollowOwned);

// The folder that holds `path` ("." for a bare name) and the file's own name, split at
// the last separator of either system.
std::string FolderOfPath(const std::string& path);
std::string FileNameOfPath(const std::string& path);
