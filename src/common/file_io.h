#pragma once

#include <string>
#include <string_view>
#include <vector>

// The few file operations under the INI store, the history log and the report. They are the
// operating system's business, so each has one side per system (file_io_posix.cpp,
// file_io_win32.cpp) behind this one interface. Failures throw std::system_error
// whose text names the step and the file.

// Called, when set, after a temporary file is written, synced and closed and before
// it replaces its target. Tests set it to throw, standing for a crash at the one
// instant where two copies of the file exist.
extern void (*g_iniCommitHookForTesting)(const std::string& tempPath);

struct FileContents {
    bool exists = false;   // false: there is no such file, which is no error
    bool readable = true;  // false: it exists but could not be read as a regular file
    int error = 0;         // why it could not be read (an errno value)
    std::string bytes;
};

// The whole content of the file at `path`.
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
    void commit();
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
// AtomicFileWriter.
void ReplaceFileAtomically(const std::string& path, const std::vector<std::string_view>& pieces,
                           LinkRule links = LinkRule::FollowOwned);

// Appends `bytes` to the file at `path`, creating it when missing, whole or not at
// all: when the disk fills in the middle, the file is cut back to its old length, so
// a later append never continues a broken line. A link is followed as FollowOwned says.
void AppendWholeOrNothing(const std::string& path, std::string_view bytes);

// Removes the temporary files that an interrupted AtomicFileWriter of `path` left
// beside its target, except those whose writing process is still running.
void RemoveStaleTemporaries(const std::string& path, LinkRule links = LinkRule::FollowOwned);
