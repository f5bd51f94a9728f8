#pragma once

#include <cstdint>

// Our own CP932 code table, generated once from glibc's iconv by
// tools/gen_cp932_table.py, so that every system converts with the same one. ASCII
// (0x00-0x7F) is the same byte and character both ways and is in no table.
namespace cp932::table {

// Where CP932 defines no character.
inline constexpr char16_t kNoCharacter = 0;
// A double-byte code whose character CP932 writes as another code (it holds some
// characters twice: NEC and IBM rows duplicate each other and JIS symbols). Such
// bytes are kept as bytes, so they are written back as they were read.
inline constexpr char16_t kNotCanonical = 0xFFFF;

// The character of each byte 0x80-0xFF standing alone (the half-width katakana).
extern const char16_t kHighByte[128];

// The character of each lead byte (0x81-0x9F, then 0xE0-0xFC) with each trail byte
// 0x40-0xFC.
inline constexpr int kLeadCount = 60;
inline constexpr unsigned char kTrailFirst = 0x40;
inline constexpr unsigned char kTrailLast = 0xFC;
inline constexpr int kTrailCount = kTrailLast - kTrailFirst + 1;
extern const char16_t kDoubleByte[kLeadCount][kTrailCount];

// The code of each character U+0080-U+FFFF: kEncodeRows[kEncodePage[c >> 8]][c & 0xFF]
// is a single byte when below 0x100, lead and trail byte otherwise, and 0 when CP932
// cannot hold the character. Row 0 is all 0.
extern const std::uint8_t kEncodePage[256];
extern const std::uint16_t kEncodeRows[][256];

}  // namespace cp932::table
