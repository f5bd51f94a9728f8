#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/clock.h"
#include "model/log_line.h"
#include "model/slots.h"
#include "os/app_files.h"

// What a report is made from.
struct ReportInput {
    std::string logFileName;
    // Whether lines are being written now.
    bool historyOn = false;
    // The slots registered now, in slot order, names and goal messages in CP932.
    std::vector<KnownAction> slots;
    // The moment the report is of; the installed clock's when unset.
    std::optional<LocalTime> now;
    // The hour the person's day starts at (see DayNumberOf).
    int dayStartHour = 0;
};

struct ReportFiles {
    std::string html;
    std::string csv;
};

// The page and its CSV, in the log's folder.
ReportFiles reportFilesFor(const std::string& logFileName);

// The input from slots and settings held in memory, of this moment.
ReportInput reportInputFrom(const RewardSlots& slots, bool historyOn,
                            const std::string& logFileName, int dayStartHour = 0);

// The input from the INI file, read and never written; for a report made while the
// tray program may be running.
ReportInput reportInputFromFiles(const AppFiles& files);

// Reads the log in chunks and writes both files atomically, the page last; the day is
// the installed clock's. Throws ReportWriteError when a file cannot be written and
// ReportReadError when the log exists but cannot be read.
ReportFiles buildReport(const ReportInput& input);

class ReportReadError : public std::runtime_error {
public:
    ReportReadError(const std::string& path, int error);
};

// A failed write of a report file, naming it: "<path> に書き込めません" and the reason.
class ReportWriteError : public std::runtime_error {
public:
    ReportWriteError(const std::string& path, const std::string& reason);
};
