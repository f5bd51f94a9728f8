/*
 * Builds one history line, giving both point numbers the same minimum width.
 */
#include "model/history_line.h"

#include "base/number_text.h"
#include "model/slots.h"

int HistoryPointWidth() {
    // GoalMax is 10000, so the width is 5 and follows that constant if it changes.
    return static_cast<int>(std::to_string(GoalMax).size());
}

std::string HistoryLine(const std::string& dateText, std::int32_t oldPoints, std::int32_t newPoints,
                        const std::string& name, const std::string& message) {
    const int width = HistoryPointWidth();
    return dateText + " " + ZeroPad(oldPoints, width) + " => " + ZeroPad(newPoints, width) + " 「" +
           name + "」" + message + "\r\n";
}
