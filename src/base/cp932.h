#pragma once

#include <optional>
#include <string>
#include <string_view>

// Conversions between the CP932 (Shift-JIS) bytes of our files and the UTF-8 text
// the program holds in memory.
namespace cp932 {

// True for a byte that starts a double-byte character (0x81-0x9F, 0xE0-0xFC).
constexpr bool isLeadByte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// Never fails. A byte that CP932 does not define is kept as the private-use
// character U+F700 + byte, so that encoding gives the same byte back and a value we
// cannot read is never garbled when it is written again. So are both bytes of a code
// whose character CP932 writes as another code (it holds some characters twice): the
// bytes of a file always come back as they were.
std::string decode(std::string_view bytes);

// The CP932 bytes of `utf8`, or nothing when the text holds a character CP932 cannot
// hold (or is not valid UTF-8).
std::optional<std::string> encode(std::string_view utf8);

// True when every character of `utf8` can be stored in CP932.
bool canEncode(std::string_view utf8);

}  // namespace cp932
