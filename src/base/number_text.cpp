#include "base/number_text.h"

std::string PadNumber(std::int32_t number, std::int32_t width, char fill) {
    // The fill goes in front of the whole text, minus sign included.
    std::string text = std::to_string(number);
    const std::int64_t missing = std::int64_t{width} - static_cast<std::int64_t>(text.size());
    if (missing <= 0) {
        return text;
    }
    text.insert(0, static_cast<std::size_t>(missing), fill);
    return text;
}

std::string ZeroPad(std::int32_t number, std::int32_t width) {
    return PadNumber(number, width, '0');
}

std::int32_t BoolToInt(bool value) {
    return value ? 1 : 0;
}

bool IntToBool(std::int32_t value) {
    return value != 0;
}

const char* const RightsHolderName = "plaudex developers";

std::string RightsNoticeText(const std::string& startYear) {
    // The final year is fixed; a notice that starts in it names that year alone.
    static const std::string kFinalYear = "2006";
    const std::string years = startYear == kFinalYear ? kFinalYear : startYear + "-" + kFinalYear;
    return "Copyright (C) " + years + " " + RightsHolderName;
}
