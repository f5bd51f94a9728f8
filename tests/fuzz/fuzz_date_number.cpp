// Date-time and number text from the INI file is whatever a hand or another program
// left there. For any input:
//  - DateTimeTextToMSecs either refuses the text or gives a count whose text parses
//    back to the same count;
//  - any count gives a text (or the conversion error), and for years up to 9999 the text
//    and the date-time value lead back to the count;
//  - DateTimeToMSecs takes any double, NaN and infinities included;
//  - ParseIniInteger agrees with a plain reading of decimal and hex text;
//  - PadNumber and ZeroPad give the number's text led by the fill.
//
// The input is read as text as a whole, and its first bytes as numbers.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "base/date_time.h"
#include "base/number_text.h"
#include "fuzz_support.h"
#include "os/ini_file.h"

namespace {

using fuzz::fail;

void checkDateTimeText(const std::string& text) {
    std::int64_t msecs = 0;
    try {
        msecs = DateTimeTextToMSecs(text);
    } catch (const ConvertError&) {
        return;
    }
    if (msecs % 1000 != 0) {
        fail("a date-time text gave a count with milliseconds", {{"text", text}});
    }
    const std::string written = MSecsToDateTimeText(msecs);
    std::int64_t again = 0;
    try {
        again = DateTimeTextToMSecs(written);
    } catch (const ConvertError&) {
        fail("the text of an accepted date-time is refused",
             {{"text", text}, {"written", written}});
    }
    if (again != msecs) {
        fail("a date-time text does not parse back to its count",
             {{"text", text}, {"written", written}});
    }
}

void checkCount(std::int64_t msecs) {
    std::string written;
    try {
        written = MSecsToDateTimeText(msecs);
    } catch (const ConvertError&) {
        if (msecs >= MSecsPerDay) {
            fail("a count from 1 January of year 1 on was refused",
                 {{"count", std::to_string(msecs)}});
        }
        return;
    }
    if (msecs < MSecsPerDay) {
        fail("a count before 1 January of year 1 was written", {{"count", std::to_string(msecs)}});
    }
    // Day 3,652,059 is 31 December 9999, the last day a four-digit year can write.
    if (msecs / MSecsPerDay > 3'652'059) {
        return;
    }
    std::int64_t parsed = 0;
    try {
        parsed = DateTimeTextToMSecs(written);
    } catch (const ConvertError&) {
        fail("the text of a count is refused",
             {{"count", std::to_string(msecs)}, {"written", written}});
    }
    if (parsed != msecs - msecs % 1000) {
        fail("the text of a count does not parse back to its whole seconds",
             {{"count", std::to_string(msecs)}, {"written", written}});
    }
    // Within these years a double still holds the milliseconds exactly enough.
    const TDateTime value = MSecsToDateTime(msecs);
    if (DateTimeToMSecs(value) != msecs) {
        fail("a count does not come back through its date-time value",
             {{"count", std::to_string(msecs)}});
    }
}

void checkDateTimeValue(double value) {
    try {
        const std::int64_t msecs = DateTimeToMSecs(value);
        if (msecs < MSecsPerDay) {
            fail("a date-time value gave a count before 1 January of year 1",
                 {{"value", std::to_string(value)}});
        }
    } catch (const ConvertError&) {
    }
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Blanks, a sign, then decimal digits or "$" / "0x" / "0X" and one to eight hex digits
// (the 32 bits of the number); anything else is no integer.
std::optional<std::int32_t> referenceInteger(std::string_view s) {
    std::size_t i = s.find_first_not_of(" \t");
    if (i == std::string_view::npos) {
        return std::nullopt;
    }
    const bool negative = s[i] == '-';
    if (s[i] == '+' || s[i] == '-') {
        ++i;
    }
    const std::string_view rest = s.substr(i);
    std::string_view hex;
    if (rest.starts_with("$")) {
        hex = rest.substr(1);
    } else if (rest.starts_with("0x") || rest.starts_with("0X")) {
        hex = rest.substr(2);
    }
    if (hex.data() != nullptr) {
        if (hex.empty() || hex.size() > 8) {
            return std::nullopt;
        }
        std::uint32_t v = 0;
        for (const char c : hex) {
            if (!isHexDigit(c)) {
                return std::nullopt;
            }
            v = v * 16 + static_cast<std::uint32_t>(isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
        }
        return static_cast<std::int32_t>(negative ? 0u - v : v);
    }
    if (rest.empty()) {
        return std::nullopt;
    }
    // Leading zeros may be many; the value saturates once it is out of range anyway.
    std::int64_t v = 0;
    for (const char c : rest) {
        if (!isDigit(c)) {
            return std::nullopt;
        }
        v = std::min<std::int64_t>(v * 10 + (c - '0'), std::int64_t{1} << 40);
    }
    v = negative ? -v : v;
    if (v < INT32_MIN || v > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(v);
}

void checkInteger(std::string_view text) {
    const std::optional<std::int32_t> got = ParseIniInteger(text);
    const std::optional<std::int32_t> want = referenceInteger(text);
    if (got != want) {
        fail("ParseIniInteger disagrees with the reference",
             {{"text", text},
              {"got", got ? std::to_string(*got) : "nothing"},
              {"want", want ? std::to_string(*want) : "nothing"}});
    }
}

void checkPadding(std::int32_t number, std::int32_t width, char fill) {
    // A width is a length to allocate: the program passes small ones, so wide ones are
    // folded down rather than spending each run on a long fill.
    if (width > 4096) {
        width %= 4096;
    }
    const std::string digits = std::to_string(number);
    const std::string padded = PadNumber(number, width, fill);
    const std::size_t wanted =
        std::max<std::int64_t>(width, static_cast<std::int64_t>(digits.size()));
    const std::size_t lead = padded.size() - std::min(padded.size(), digits.size());
    if (padded.size() != wanted || !padded.ends_with(digits) ||
        padded.find_first_not_of(fill) < lead) {
        fail("PadNumber is not the number led by the fill",
             {{"number", digits}, {"width", std::to_string(width)}, {"padded", padded}});
    }
    if (ZeroPad(number, width) != PadNumber(number, width, '0')) {
        fail("ZeroPad is not PadNumber with '0'",
             {{"number", digits}, {"width", std::to_string(width)}});
    }
}

template <typename T>
T numberAt(const std::uint8_t* data, std::size_t size, std::size_t offset) {
    T v{};
    if (offset < size) {
        std::memcpy(&v, data + offset, std::min(sizeof v, size - offset));
    }
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    checkDateTimeText(text);
    checkInteger(text);

    const auto count = numberAt<std::int64_t>(data, size, 0);
    checkCount(count);
    // Counts of the years that matter, whatever the high bytes say.
    checkCount(MSecsPerDay + static_cast<std::int64_t>(static_cast<std::uint64_t>(count) %
                                                       (3'652'059ULL * MSecsPerDay)));
    checkDateTimeValue(numberAt<double>(data, size, 0));

    const auto number = numberAt<std::int32_t>(data, size, 0);
    checkInteger(std::to_string(number));
    checkPadding(number, numberAt<std::int32_t>(data, size, 4),
                 static_cast<char>(numberAt<std::uint8_t>(data, size, 8)));
    return 0;
}
