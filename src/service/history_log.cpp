#include "service/history_log.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "base/cp932.h"
#include "base/language.h"
#include "base/number_text.h"
#include "os/app_files.h"
#include "os/file_io.h"

HistoryWriteError::HistoryWriteError(const std::string& path, int error)
    : std::runtime_error(
          TrFormat("I/O エラー %s (%s): %s", {std::to_string(error), std::strerror(error), path})),
      m_error(error) {}

void AppendHistoryLine(const std::string& path, const std::string& line) {
    const auto bytes = cp932::encode(line);
    // A line break inside the line (a raw-byte escape can stand for one) would split
    // it in the log; the caller's line end is the only one.
    if (!bytes || bytes->size() < 2 || bytes->find_first_of("\r\n") != bytes->size() - 2) {
        throw HistoryWriteError(path, EILSEQ);
    }
    try {
        AppendWholeOrNothing(path, *bytes);
    } catch (const std::system_error& e) {
        throw HistoryWriteError(path, e.code().value());
    }
}

void WriteHistoryLine(const AppFiles& files, bool historyOn, const std::string& dateText,
                      std::int32_t oldPoints, std::int32_t newPoints, const std::string& name,
                      const std::string& message) {
    if (!historyOn) {
        return;
    }
    if (files.installed) {
        // The log's folder under the user's state folder may not exist yet.
        EnsureParentFolder(files.logFileName);
    }
    AppendHistoryLine(files.logFileName,
                      HistoryLine(dateText, oldPoints, newPoints, name, message));
}
