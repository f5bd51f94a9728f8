/*
 * Appends one CP932 line per event to the click history log. WriteHistory stops at once when the
 * setting is off; otherwise HistoryLine builds the text and AppendHistoryLine writes it, and
 * LogCount takes the same path with an empty message. A failed encoding, open, write or close is
 * thrown as EInOutError carrying the errno value.
 */
#include "counting/history.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "app/form.h"
#include "common/cp932.h"
#include "common/number_text.h"
#include "store/app_files.h"

EInOutError::EInOutError(const std::string& path, int error)
    : std::runtime_error("I/O エラー " + std::to_string(error) + " (" + std::strerror(error) +
                         "): " + path),
      m_error(error) {}

int HistoryPointWidth() {
    // Follows the digits of GoalMax: were it 9999, the width would be 4.
    return static_cast<int>(std::to_string(GoalMax).size());
}

std::string HistoryLine(const std::string& dateText, std::int32_t oldPoints, std::int32_t newPoints,
                        const std::string& name, const std::string& message) {
    const int width = HistoryPointWidth();
    return dateText + " " + ZeroPad(oldPoints, width) + " => " + ZeroPad(newPoints, width) + " 「" +
           name + "」" + message + "\r\n";
}

void AppendHistoryLine(const std::string& path, const std::string& line) {
    // Encoded before the open, so text that CP932 cannot hold throws without creating the file.
    const auto bytes = cp932::encode(line);
    if (!bytes) {
        throw EInOutError(path, EILSEQ);
    }
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        throw EInOutError(path, errno);
    }
    std::size_t done = 0;
    while (done < bytes->size()) {
        // A write may take only part: if 25 of 40 bytes go out, the next pass starts at offset 25.
        const ssize_t n = write(fd, bytes->data() + done, bytes->size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Kept before close, which may overwrite errno.
            const int error = errno;
            close(fd);
            throw EInOutError(path, error);
        }
        done += static_cast<std::size_t>(n);
    }
    // Close can report a write error that came late.
    if (close(fd) != 0) {
        throw EInOutError(path, errno);
    }
}

void TForm1::WriteHistory(const std::string& dateText, std::int32_t oldPoints,
                          std::int32_t newPoints, const std::string& name,
                          const std::string& message) {
    if (!Settings->GetClickHistory()) {
        return;
    }
    if (m_files.installed) {
        // The log's folder under the user's state folder may not exist yet.
        EnsureParentFolder(m_files.logFileName);
    }
    AppendHistoryLine(m_files.logFileName,
                      HistoryLine(dateText, oldPoints, newPoints, name, message));
}

void TForm1::LogCount(const std::string& dateText, std::int32_t oldPoints, std::int32_t newPoints,
                      const std::string& name) {
    WriteHistory(dateText, oldPoints, newPoints, name, "");
}
