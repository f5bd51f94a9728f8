#pragma once

#include <cstdint>
#include <string>

// Width of the point numbers: the digits of the largest goal the form accepts.
int HistoryPointWidth();

// One history line, CR LF included, in UTF-8:
// "2006/08/18 12:34:56 00005 => 00010 「Run」message".
std::string HistoryLine(const std::string& dateText, std::int32_t oldPoints, std::int32_t newPoints,
                        const std::string& name, const std::string& message);
