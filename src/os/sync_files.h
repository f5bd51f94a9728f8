#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The few file operations that merging the copies of a synced folder needs beyond the
// common file layer, one side per system (sync_files_posix.cpp, sync_files_win32.cpp).
// Paths are UTF-8; failures throw std::system_error naming the step and the file.

// `folder` and `name` joined by the system's own separator, as the program's paths are.
std::string JoinPath(const std::string& folder, const std::string& name);

// The names in `folder` (files and folders, without "." and ".."); empty when the
// folder is missing or cannot be read.
std::vector<std::string> ListFolder(const std::string& folder);

// True when `path` is a folder.
bool IsFolder(const std::string& path);
// True when `path` itself is a symbolic link (on Windows, any reparse point).
bool IsSymbolicLink(const std::string& path);
// The folder `path` names with every link on the way resolved, or `path` itself when it
// cannot be resolved.
std::string RealFolderPath(const std::string& path);

// Creates `folder` and its missing parents.
void MakeFolders(const std::string& folder);

// Moves `from` to `to` unless something is already at `to`; false then, and nothing
// moved. The move is one rename, so a kill leaves the file at one of the two names.
bool MoveWithoutReplacing(const std::string& from, const std::string& to);

// When a new file's bytes reach the disk.
enum class FileSync {
    // Before the call returns, with the folder entry that names it.
    Now,
    // When the system writes them back in its own time: for a copy that costs nothing
    // to lose, so that making it keeps nobody waiting. A power cut soon after may leave
    // the name with no bytes (an empty file), never with another file's.
    Later,
};

// Puts a file holding `bytes` at `path` unless one is already there, atomically: the
// bytes are written under a temporary name first, so a reader never sees a half-written
// file and two processes doing this at once leave exactly one of theirs. Neither the
// temporary name nor `path` is followed when it is a link. False when something was
// already at `path`.
bool CreateFileOnce(const std::string& path, const std::string& bytes,
                    FileSync sync = FileSync::Now);

// Appends `bytes` to the file at `path` (created when missing) and makes them durable
// before returning. Whatever lies beyond `keepLength` is cut off first: a line a kill
// tore off in the middle is never continued. A new file's folder entry is synced too.
void AppendDurably(const std::string& path, std::size_t keepLength, const std::string& bytes);

// Removes the file at `path` (a link itself, never what it points to); nothing there is
// no error. Throws std::system_error.
void RemoveFile(const std::string& path);

// Writes `bytes` as the whole content of the file at `path` in place, neither atomically
// nor synced to the disk: only for a small record whose loss or tearing costs nothing.
// A link at `path` is replaced, never written through. Throws std::system_error.
void OverwriteRecord(const std::string& path, const std::string& bytes);

// The last `maxBytes` bytes of the file at `path` (all of a smaller one) and its size;
// an empty tail and size 0 when there is no such file.
struct FileTail {
    std::string bytes;
    std::uint64_t size = 0;
};
FileTail ReadFileTail(const std::string& path, std::size_t maxBytes);

// Why a file that came from another machine was not read.
enum class ForeignRefusal {
    None,
    // Nothing at the path (taken away meanwhile).
    Missing,
    // A symbolic link (or, on Windows, any reparse point): a sync tool carries links as
    // links, so one may point anywhere on this machine, a key or another user's file.
    Link,
    // A folder, a FIFO, a device: nothing to read, or a read that would wait for ever.
    NotRegular,
    // Larger than the reader's bound.
    TooLarge,
    // It could not be opened or read (permissions, an I/O error).
    Unreadable,
};

// A file that arrived from elsewhere (a sync tool's conflict copy, another machine's
// journal), opened to read only when it is a regular file of its own and within
// `maxBytes`: no link is followed, nothing is waited on, nothing larger is read. Reading
// goes piece by piece, so a large file is never held whole unless the caller asks.
class ForeignFile {
public:
    ForeignFile(const std::string& path, std::uint64_t maxBytes);
    ~ForeignFile();
    ForeignFile(const ForeignFile&) = delete;
    ForeignFile& operator=(const ForeignFile&) = delete;

    ForeignRefusal refusal() const { return m_refusal; }
    bool open() const { return m_refusal == ForeignRefusal::None; }
    // The size when opened (or when found too large).
    std::uint64_t size() const { return m_size; }
    // Up to `count` bytes into `buffer`; 0 at the end. Throws std::system_error.
    std::size_t read(char* buffer, std::size_t count);
    // The rest of the file, at most the bound.
    std::string readAll();

private:
    std::string m_path;
    std::uint64_t m_max = 0;
    std::uint64_t m_read = 0;
    ForeignRefusal m_refusal = ForeignRefusal::Unreadable;
    std::uint64_t m_size = 0;
    std::intptr_t m_handle = -1;
};

// A reader's words for why a file was refused ("a symbolic link", "larger than 1 MB").
std::string ForeignRefusalText(ForeignRefusal refusal, std::uint64_t maxBytes);

// `count` bytes from the system's random source.
std::string RandomBytes(std::size_t count);

// Minutes the local time is ahead of UTC now (540 in Japan, -300 in New York's winter).
int CurrentUtcOffsetMinutes();

// The folder this user's machine-bound state lives in, outside any synced folder:
// $XDG_STATE_HOME/plaudex on Linux, %LOCALAPPDATA%\plaudex on Windows.
std::string MachineStateFolder();
// Puts the machine-bound folder elsewhere, so that one test process may play several
// machines in turn; empty goes back to the system's.
void SetMachineStateFolderForTesting(const std::string& folder);

// Whether the system itself names `folder` (a real path) as one a sync tool keeps: on
// Windows a folder under OneDrive's (the OneDrive, OneDriveConsumer and OneDriveCommercial
// variables) or on Google Drive's drive; never elsewhere, where the tools leave markers.
bool SystemSaysSynced(const std::string& folder);

// What tells this machine from another even when one's home folder is a copy of the
// other's: on Linux the system's machine ID and the host name, on Windows the
// installation's MachineGuid and the computer's name. Empty when the system tells
// nothing. Never written anywhere as it is: callers keep a hash of it.
std::string HostIdentity();
