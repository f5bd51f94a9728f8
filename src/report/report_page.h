#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "report/tally.h"

struct PageFacts {
    bool logFound = false;
    bool historyOn = false;
    // The CSV's file name, linked relative to the page.
    std::string csvName;
    LocalTime now;
};

// Takes the page piece by piece; it is never held whole.
using PageSink = std::function<void(std::string_view)>;

// The page: UTF-8 HTML with its style and charts inline, no script and nothing fetched
// from anywhere. A section for each registered action, then for the most counted other
// names; the rest share one line.
void writeReportPage(const ReportTally& tally, const PageFacts& facts, const PageSink& out);

// Which actions get a section, in page order: the registered ones in slot order, then
// up to `othersShown` other names, the most counted first. The rest are summed.
struct PageSelection {
    std::vector<std::size_t> sections;  // indices in tally.actions()
    std::size_t otherNames = 0;
    std::int64_t otherCounts = 0;
    std::int64_t otherPoints = 0;
};
PageSelection selectSections(const ReportTally& tally, std::size_t othersShown);

// `text` with the characters HTML gives a meaning escaped.
std::string escapeHtml(std::string_view text);
