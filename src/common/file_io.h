#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// The few file operations under the INI store and the history log. They are the
// operating system's business, so each has one side per system (file_io_posix.cpp,
// file_io_win32.cpp) behind this one interface. Failures throw std::system_error
// whose text names the step and the file.

// Called, when set, after the temporary file is written, synced and closed and before
// it replaces the target. Tests set it to throw, standing for a crash at the one
// instant where two copies of the file exist.
extern void (*g_iniCommitHookForTesting)(const std::string& tempPath);

struct FileContents {
    bool exists = false;    // false: there is no such file, which is no error
    bool readable = true;   // false: it exists but could not be read as a regular file
    int error = 0;          // why it could not be read (an errno value)
    std::string errorText;  // the system's own words for it, when they say more (Windows)
    std::string bytes;
};

// True when `path` names a regular file (links followed); unreadable counts as absent.
bool IsRegularFile(const std::string& path);

// The file at `path` opened for binary reading, or null with errno set. On Windows
// the path goes to the wide call, so any folder name opens.
std::FILE* OpenForReading(const std::string& path);

// The whole content of the file at `path`.
FileContents ReadWholeFile(const std::string& path);

// Replaces the file at `path` with the pieces written one after another, atomically:
// a temporary file beside the target (a symlink is followed to its target) is
// written, flushed to the disk and renamed over it, keeping the target's mode; a
// crash leaves the old file or the new one, never a mix. A target nobody may write
// is refused, as a read-only file would be. On failure the temporary file is removed
// and the old file left alone.
void ReplaceFileAtomically(const std::string& path, const std::vector<std::string_view>& pieces);

// Appends `bytes` to the file at `path`, creating it when missing, whole or not at
// all: when the disk fills in the middle, the file is cut back to its old length, so
// a later append never continues a broken line.
void AppendWholeOrNothing(const std::string& path, std::string_view bytes);

// Removes the temporary files that an interrupted ReplaceFileAtomically of `path`
// left beside its target, except those whose writing process is still running.
void RemoveStaleTemporaries(const std::string& path);
