/*
 * Gathers bytes in a buffer of 1 MiB, writes them to a temporary file next to the target, and on
 * commit() flushes that file to disk and moves it over the target. A non-null m_handle means the
 * temporary file is still the destructor's to close and delete. Failures carry the Windows error
 * number in their text.
 */
#include <algorithm>
#include <atomic>
#include <windows.h>

#include "common/language.h"
#include "common/wide_text.h"
#include "report/atomic_file.h"

namespace {

constexpr std::size_t BufferSize = 1 << 20;

}  // namespace

EReportWriteError::EReportWriteError(const std::string& path, int error)
    : std::runtime_error(TrFormat("%s に書き込めません (%s)", {path, std::to_string(error)})) {}

AtomicFile::AtomicFile(std::string path) : m_path(std::move(path)) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0;; ++attempt) {
        // Process id and counter keep the names apart, as in report.csv.1234-0.tmp. If an earlier
        // process with the same id left such a file, CREATE_NEW fails and the next number is
        // tried.
        m_tempPath = m_path + "." + std::to_string(GetCurrentProcessId()) + "-" +
                     std::to_string(counter++) + ".tmp";
        HANDLE created = CreateFileW(toWide(m_tempPath).c_str(), GENERIC_WRITE, 0, nullptr,
                                     CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (created != INVALID_HANDLE_VALUE) {
            m_handle = created;
            break;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS || attempt > 100) {
            throw EReportWriteError(m_path, static_cast<int>(error));
        }
    }
    m_buffer.reserve(BufferSize);
}

AtomicFile::~AtomicFile() {
    if (m_handle != nullptr) {
        // Closed first: the file was opened without sharing, so it cannot be deleted while the
        // handle is open.
        CloseHandle(static_cast<HANDLE>(m_handle));
        DeleteFileW(toWide(m_tempPath).c_str());
    }
}

void AtomicFile::write(std::string_view bytes) {
    m_buffer.append(bytes);
    if (m_buffer.size() >= BufferSize) {
        flush();
    }
}

void AtomicFile::flush() {
    std::size_t done = 0;
    while (done < m_buffer.size()) {
        DWORD written = 0;
        // WriteFile counts in a DWORD, so a longer buffer goes out in pieces of at most 1 GiB.
        const DWORD chunk =
            static_cast<DWORD>(std::min<std::size_t>(m_buffer.size() - done, 1 << 30));
        if (!WriteFile(static_cast<HANDLE>(m_handle), m_buffer.data() + done, chunk, &written,
                       nullptr)) {
            throw EReportWriteError(m_path, static_cast<int>(GetLastError()));
        }
        done += written;
    }
    m_buffer.clear();
}

void AtomicFile::commit() {
    flush();
    HANDLE handle = static_cast<HANDLE>(m_handle);
    if (!FlushFileBuffers(handle)) {
        throw EReportWriteError(m_path, static_cast<int>(GetLastError()));
    }
    m_handle = nullptr;
    const std::wstring temp = toWide(m_tempPath);
    if (!CloseHandle(handle) || !MoveFileExW(temp.c_str(), toWide(m_path).c_str(),
                                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        // Kept now, because DeleteFileW may change the last error.
        const DWORD error = GetLastError();
        DeleteFileW(temp.c_str());
        throw EReportWriteError(m_path, static_cast<int>(error));
    }
}
