#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The decimal text of `number`, led by `fill` up to `width` characters; wider numbers
// are written in full. The fill goes in front of a minus sign: (-5, 4, '0') is "00-5".
std::string PadNumber(std::int32_t number, std::int32_t width, char fill);

// PadNumber with '0'.
std::string ZeroPad(std::int32_t number, std::int32_t width);

// `text` as a decimal number of type T when the whole of it is one, by from_chars's
// rules (a leading '-' for a signed T; no blank, no '+'); nothing otherwise.
template <class T>
std::optional<T> WholeDecimal(std::string_view text) {
    T value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

std::int32_t BoolToInt(bool value);
bool IntToBool(std::int32_t value);

// Whom the version box credits.
extern const char* const RightsHolderName;

// "Copyright (C) <start>-2006 <holder>", or "Copyright (C) 2006 <holder>" when the
// start year is the final year "2006" itself.
std::string RightsNoticeText(const std::string& startYear);
