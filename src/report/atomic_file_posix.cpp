/*
 * Collects bytes in a buffer of 1 MiB and writes them to a temporary file beside the target.
 * commit() empties the buffer, syncs and renames, in that order, so the target's name does not
 * point to half-written data. While m_fd is open, the temporary file is the destructor's to
 * remove.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/language.h"
#include "report/atomic_file.h"

namespace {

constexpr std::size_t BufferSize = 1 << 20;

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

}  // namespace

EReportWriteError::EReportWriteError(const std::string& path, int error)
    : std::runtime_error(TrFormat("%s に書き込めません (%s)", {path, std::strerror(error)})) {}

AtomicFile::AtomicFile(std::string path) : m_path(std::move(path)) {
    m_tempPath = m_path + ".XXXXXX";
    // Replaces the X's in place, so m_tempPath holds the real name from here on.
    m_fd = mkostemp(m_tempPath.data(), O_CLOEXEC);
    if (m_fd < 0) {
        throw EReportWriteError(m_path, errno);
    }
    // mkostemp makes the file private; a report is as readable as the user's other files.
    const mode_t mask = umask(0);
    // The mask can only be read by setting it, so it is put back at once; with 022 the file gets
    // 0644.
    umask(mask);
    fchmod(m_fd, 0666 & ~mask);
    m_buffer.reserve(BufferSize);
}

AtomicFile::~AtomicFile() {
    if (m_fd >= 0) {
        close(m_fd);
        unlink(m_tempPath.c_str());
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
        const ssize_t n = ::write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw EReportWriteError(m_path, errno);
        }
        done += static_cast<std::size_t>(n);
    }
    m_buffer.clear();
}

void AtomicFile::commit() {
    flush();
    if (fsync(m_fd) != 0) {
        throw EReportWriteError(m_path, errno);
    }
    const int fd = m_fd;
    // Cleared before close(), so the destructor does not close the descriptor again after a
    // failure below; the temporary file is then removed here.
    m_fd = -1;
    if (close(fd) != 0 || rename(m_tempPath.c_str(), m_path.c_str()) != 0) {
        const int error = errno;
        unlink(m_tempPath.c_str());
        throw EReportWriteError(m_path, error);
    }
    // The rename itself must reach the disk too.
    const int dir = open(folderOf(m_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
}
