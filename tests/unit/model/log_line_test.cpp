/*
 * Checks how one line of the log is split into date, points, name and message, and how it is then
 * classified. Lines are parsed as CP932 bytes, so readable rows are written in UTF-8 and converted
 * first, while rows about odd or cut bytes supply them raw. The kind follows from the message and
 * the points together, and the list of known actions helps decide where a name ends. A line that
 * does not fit is expected to give no result at all.
 */
#include "model/log_line.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

#include "support/test_files.h"

namespace {

// A row fills either line or raw; with both empty it stands for the empty line.
struct Case {
    const char* what;
    std::string line;  // UTF-8 here, CP932 when parsed; raw bytes go in `raw`
    std::string raw;
    // Expected; `readable` false means the line is skipped.
    bool readable;
    // From here on the fields are compared only for readable rows; the others hold placeholders.
    LineKind kind;
    // True for a rise that carries a message, unless the message and points make the line a reset
    // or a registration.
    bool goal;
    std::int32_t oldPoints;
    std::int32_t newPoints;
    // UTF-8 in rows that use line, but already CP932 bytes in rows that use raw.
    std::string name;
    // Converted from UTF-8 in both sorts of row, unlike the name, so a raw row could not give raw
    // bytes here.
    std::string message;
};

// The message alone does not settle the kind. The reset text with 5 => 0 or -5 => 0 is a Reset,
// but with 5 => 10 it is a Count whose goal message happens to read that way; the restore text
// with 0 => 5 is likewise a Count. Deletion text with 5 => 0 fits nothing and is skipped. Points
// are padded with zeros before the sign, so 000-5 reads as -5, and wider numbers such as 123456
// are taken whole.
const Case cases[] = {
    {"count", "2006/08/18 12:34:56 00005 => 00010 「Run」", "", true, LineKind::Count, false, 5, 10,
     "Run", ""},
    {"goal line with its message", "2006/08/18 12:34:56 00015 => 00020 「Run」よくやった", "", true,
     LineKind::Count, true, 15, 20, "Run", "よくやった"},
    {"goal message that reads like a reset",
     "2006/08/18 12:34:56 00005 => 00010 「Run」リセットしました。", "", true, LineKind::Count,
     true, 5, 10, "Run", "リセットしました。"},
    {"reset after the goal", "2006/08/18 12:34:56 00005 => 00000 「Run」リセットしました。", "",
     true, LineKind::Reset, false, 5, 0, "Run", "リセットしました。"},
    {"reset from negative points rises but is no goal",
     "2006/08/18 12:34:56 000-5 => 00000 「Run」リセットしました。", "", true, LineKind::Reset,
     false, -5, 0, "Run", "リセットしました。"},
    {"reset of nothing", "2006/08/18 12:34:56 00000 => 00000 「Run」リセットしました。", "", true,
     LineKind::Reset, false, 0, 0, "Run", "リセットしました。"},
    {"undo", "2006/08/18 12:34:56 00010 => 00005 「Run」", "", true, LineKind::Undo, false, 10, 5,
     "Run", ""},
    {"undo below zero", "2006/08/18 12:34:56 00000 => 000-5 「Run」", "", true, LineKind::Undo,
     false, 0, -5, "Run", ""},
    {"registration may raise the points",
     "2006/08/18 12:34:56 00000 => 00030 「Run」登録・修正しました。", "", true,
     LineKind::Registration, false, 0, 30, "Run", "登録・修正しました。"},
    {"deletion", "2006/08/18 12:34:56 00000 => 00000 「Run」削除しました。", "", true,
     LineKind::Deletion, false, 0, 0, "Run", "削除しました。"},
    {"restore, naming its backup",
     "2006/08/18 12:34:56 00000 => 00000 「2006-08-17 09:00:00」のバックアップに戻しました。", "",
     true, LineKind::Restore, false, 0, 0, "2006-08-17 09:00:00", "のバックアップに戻しました。"},
    {"restore with points",
     "2006/08/18 12:34:56 00000 => 00005 「2006-08-17 09:00:00」のバックアップに戻しました。", "",
     true, LineKind::Count, true, 0, 5, "2006-08-17 09:00:00", "のバックアップに戻しました。"},
    {"six-digit points", "2006/08/18 12:34:56 123456 => 123466 「貯金」", "", true, LineKind::Count,
     false, 123456, 123466, "貯金", ""},
    {"wide negative points", "2006/08/18 12:34:56 -12345 => -12340 「Run」", "", true,
     LineKind::Count, false, -12345, -12340, "Run", ""},
    {"empty name", "2006/08/18 12:34:56 00000 => 00001 「」", "", true, LineKind::Count, false, 0,
     1, "", ""},
    {"name holding brackets, empty message", "2006/08/18 12:34:56 00000 => 00001 「朝「A」夜」", "",
     true, LineKind::Count, false, 0, 1, "朝「A」夜", ""},
    {"unregistered goal message with a bracket splits at the last one",
     "2006/08/18 12:34:56 00015 => 00020 「Other」「やった」", "", true, LineKind::Count, false, 15,
     20, "Other」「やった", ""},
    {"registered name with a goal message holding brackets",
     "2006/08/18 12:34:56 00015 => 00020 「Run」目標「やった」", "", true, LineKind::Count, true,
     15, 20, "Run", "目標「やった」"},
    // "ー" is 81 5B and "｣" (half-width) is A3: a trail byte 0x81 before "v" must not be
    // taken for the first byte of "」" (81 76).
    {"trail byte that looks like a bracket", "",
     std::string("2006/08/18 12:34:56 00000 => 00001 \x81\x75\x88\x81v\x81\x76"), true,
     LineKind::Count, false, 0, 1, "\x88\x81v", ""},
    {"odd bytes in the name are kept", "",
     std::string("2006/08/18 12:34:56 00000 => 00001 \x81\x75\xFF\xA0\x81\x76"), true,
     LineKind::Count, false, 0, 1, "\xFF\xA0", ""},
    {"nothing changes without a message", "2006/08/18 12:34:56 00005 => 00005 「Run」", "", false,
     LineKind::Count, false, 0, 0, "", ""},
    {"fall with a message", "2006/08/18 12:34:56 00010 => 00005 「Run」何か", "", false,
     LineKind::Count, false, 0, 0, "", ""},
    {"deletion with points", "2006/08/18 12:34:56 00005 => 00000 「Run」削除しました。", "", false,
     LineKind::Count, false, 0, 0, "", ""},
    {"empty line", "", "", false, LineKind::Count, false, 0, 0, "", ""},
    {"hand-written note", "メモ: 手で書いた行", "", false, LineKind::Count, false, 0, 0, "", ""},
    {"cut line", "2006/08/18 12:34:56 00005 => 000", "", false, LineKind::Count, false, 0, 0, "",
     ""},
    {"cut in the name", "2006/08/18 12:34:56 00005 => 00010 「Ru", "", false, LineKind::Count,
     false, 0, 0, "", ""},
    {"cut line followed by the next one",
     "2006/08/18 12:34:56 00005 => 00010 「Ru2006/08/19 12:00:00 00010 => 00015 「Run」", "", false,
     LineKind::Count, false, 0, 0, "", ""},
    {"half a character at the end", "",
     std::string("2006/08/18 12:34:56 00005 => 00010 \x81\x75R\x81"), false, LineKind::Count, false,
     0, 0, "", ""},
    {"odd bytes in the date", "",
     std::string("2006/0\xFF/18 12:34:56 00005 => 00010 \x81\x75R\x81\x76"), false, LineKind::Count,
     false, 0, 0, "", ""},
    {"no such day", "2006/02/29 12:34:56 00005 => 00010 「Run」", "", false, LineKind::Count, false,
     0, 0, "", ""},
    {"leap day", "2008/02/29 12:34:56 00005 => 00010 「Run」", "", true, LineKind::Count, false, 5,
     10, "Run", ""},
    {"letters in the points", "2006/08/18 12:34:56 000x5 => 00010 「Run」", "", false,
     LineKind::Count, false, 0, 0, "", ""},
    {"points beyond 32 bits", "2006/08/18 12:34:56 00000 => 9999999999 「Run」", "", false,
     LineKind::Count, false, 0, 0, "", ""},
};

}  // namespace

// Runs each row through parseLogLine with one known action and compares every part of the result.
TEST(LogLine, ReadsAndClassifiesEveryKindOfLine) {
    // The known name and goal message decide the split when the message itself holds brackets:
    // 「Run」目標「やった」 gives Run and its message. For Other, which is not listed, the last closing
    // bracket ends the name, giving Other」「やった and no message. Both strings must be CP932, as they
    // are matched against the bytes of the line.
    const std::vector<KnownAction> known = {{sjis("Run"), sjis("目標「やった」")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = c.raw.empty() ? sjis(c.line) : c.raw;
        const auto parsed = parseLogLine(bytes, known);
        // A mismatch ends the whole test here, so past this point a missing result means the row
        // expected none.
        ASSERT_EQ(parsed.has_value(), c.readable);
        if (!parsed) {
            continue;
        }
        EXPECT_EQ(parsed->kind, c.kind);
        EXPECT_EQ(parsed->goal, c.goal);
        EXPECT_EQ(parsed->oldPoints, c.oldPoints);
        EXPECT_EQ(parsed->newPoints, c.newPoints);
        // Raw names must not go through sjis a second time; they are bytes such as FF A0, not
        // UTF-8 text.
        EXPECT_EQ(parsed->name, c.raw.empty() ? sjis(c.name) : c.name);
        EXPECT_EQ(parsed->message, sjis(c.message));
        // The date is kept exactly as written: 10 characters of date, a space and 8 of time make
        // 19.
        EXPECT_EQ(parsed->dateText, bytes.substr(0, 19));
    }
}
