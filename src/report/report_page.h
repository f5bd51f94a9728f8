#pragma once

#include <string>

#include "common/clock.h"
#include "report/tally.h"

struct PageFacts {
    bool logFound = false;
    bool historyOn = false;
    // The CSV's file name, linked relative to the page.
    std::string csvName;
    LocalTime now;
};

// The whole page: UTF-8 HTML with its style and charts inline, no script and nothing
// fetched from anywhere.
std::string renderReportPage(const ReportTally& tally, const PageFacts& facts);

// `text` with the characters HTML gives a meaning escaped.
std::string escapeHtml(std::string_view text);
