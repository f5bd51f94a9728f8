#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

// A failed write of a report file, naming it: "<path> に書き込めません".
class EReportWriteError : public std::runtime_error {
public:
    EReportWriteError(const std::string& path, int error);
};

// A file that appears whole or not at all, written as it is produced: the CSV of a
// large log is never held whole in memory, which ReplaceFileAtomically would need.
// It goes to a temporary file in the target's folder (so the rename never crosses
// file systems), is synced, then renamed over the target. Dropped without commit(),
// the temporary file is removed.
class AtomicFile {
public:
    explicit AtomicFile(std::string path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Buffered; throws EReportWriteError.
    void write(std::string_view bytes);
    void commit();

private:
    void flush();

    std::string m_path;
    std::string m_tempPath;
    int m_fd = -1;             // the POSIX side's descriptor
    void* m_handle = nullptr;  // the Windows side's HANDLE
    std::string m_buffer;
};
