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

// Creates `folder` and its missing parents.
void MakeFolders(const std::string& folder);

// Moves `from` to `to` unless something is already at `to`; false then, and nothing
// moved. The move is one rename, so a kill leaves the file at one of the two names.
bool MoveWithoutReplacing(const std::string& from, const std::string& to);

// Puts a file holding `bytes` at `path` unless one is already there, atomically: the
// bytes are written and synced under a temporary name first, so a reader never sees a
// half-written file and two processes doing this at once leave exactly one of theirs.
// False when a file was already there.
bool CreateFileOnce(const std::string& path, const std::string& bytes);

// Appends `bytes` to the file at `path` (created when missing) and makes them durable
// before returning. Whatever lies beyond `keepLength` is cut off first: a line a kill
// tore off in the middle is never continued. A new file's folder entry is synced too.
void AppendDurably(const std::string& path, std::size_t keepLength, const std::string& bytes);

// The last `maxBytes` bytes of the file at `path` (all of a smaller one) and its size;
// an empty tail and size 0 when there is no such file.
struct FileTail {
    std::string bytes;
    std::uint64_t size = 0;
};
FileTail ReadFileTail(const std::string& path, std::size_t maxBytes);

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
