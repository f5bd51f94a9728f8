#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "model/history_line.h"
#include "os/app_files.h"

// A failed operation on the history log, naming the file and the system's reason.
class HistoryWriteError : public std::runtime_error {
public:
    HistoryWriteError(const std::string& path, int error);
    int errorCode() const { return m_error; }

private:
    int m_error;
};

// Appends `line` in CP932 to `path`, creating the file when missing; the file is
// opened and closed for this one line. Throws HistoryWriteError on any failure.
void AppendHistoryLine(const std::string& path, const std::string& line);

// The history line of one change, appended to the log of `files` while the click history
// is on (`historyOn`), the log's folder made first for an installed copy: what every door
// (the menus, a request, the command line on the files) writes. Throws HistoryWriteError.
void WriteHistoryLine(const AppFiles& files, bool historyOn, const std::string& dateText,
                      std::int32_t oldPoints, std::int32_t newPoints, const std::string& name,
                      const std::string& message);
