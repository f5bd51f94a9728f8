/*
 * Checks the merge of two INI versions by the events in which their logs differ. The helpers build
 * both INIs and both logs as byte strings in memory, and `merged` runs the two steps in order:
 * `ReadLogsApart` finds what each side did alone, then `MergeIniCopyByEvents` applies it. A
 * refusal at either step comes back as an empty optional, so the tests can tell an exact merge
 * from none.
 */
#include "service/first_conflict.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>

#include "base/cp932.h"
#include "os/ini_file.h"

namespace {

// Has to match the section name that `iniOf` spells out literally, or the counters would not be
// found.
const std::string kSettings = "plaudex";

// Walk, 2 points a count, as one version holds it.
std::string iniOf(int nowPoint, int clicks, int points, const std::string& lastCount) {
    // Nothing here ties the numbers together: a row can pass counters that its log does not
    // explain, as in 7 clicks for 4 points.
    return "[plaudex]\r\nPlaudex00=Walk\r\nClickHistory=1\r\nAllClickCounter=" +
           std::to_string(clicks) + "\r\nAllPointCounter=" + std::to_string(points) +
           "\r\n[Walk]\r\nPoint=2\r\nGoal=100\r\nNowPoint=" + std::to_string(nowPoint) +
           "\r\nLastPointUpDateTime=" + lastCount + "\r\nCycle=0\r\n";
}

std::string logLine(const std::string& time, int before, int after, const std::string& message = "",
                    const std::string& name = "Walk") {
    // Room for two 32-bit numbers of any value: 11 characters each, 6 fixed ones and the closing
    // zero make 29.
    char numbers[32];
    std::snprintf(numbers, sizeof numbers, " %05d => %05d ", before, after);
    return *cp932::encode("2026/12/14 " + time + numbers + "「" + name + "」" + message + "\r\n");
}

// The reader keeps a reference to `bytes`, so the string must outlive it. Its position lives in
// the lambda, and each call goes on where the last one stopped.
ReadSome readerOf(const std::string& bytes) {
    return [&bytes, at = std::size_t{0}](char* buffer, std::size_t count) mutable {
        // At the end nothing is left, so the count returned is 0.
        const std::size_t n = std::min(count, bytes.size() - at);
        std::copy_n(bytes.data() + at, n, buffer);
        at += n;
        return n;
    };
}

struct Counts {
    int nowPoint;
    int clicks;
    int points;
    std::string lastCount;
};

std::optional<Counts> merged(const std::string& current, const std::string& currentLog,
                             const std::string& copy, const std::string& copyLog) {
    const std::optional<EventsApart> apart =
        ReadLogsApart(readerOf(currentLog), readerOf(copyLog), current, copy, kSettings);
    if (!apart) {
        return std::nullopt;
    }
    const std::optional<IniMerge> merge = MergeIniCopyByEvents(current, copy, kSettings, *apart);
    if (!merge) {
        return std::nullopt;
    }
    IniBatch ini("", merge->bytes);
    EXPECT_EQ(ini.ReadString(kSettings, "Merged", "(none)"), "(none)") << "no key of ours";
    // The defaults are values no row expects. A missing key therefore cannot pass for the 0 points
    // or the empty time that a reset leaves.
    return Counts{ini.ReadInteger("Walk", "NowPoint", -1),
                  ini.ReadInteger(kSettings, "AllClickCounter", -1),
                  ini.ReadInteger(kSettings, "AllPointCounter", -1),
                  ini.ReadString("Walk", "LastPointUpDateTime", "?")};
}

}  // namespace

// Both sides parted after one count (2 points); this side counted once more at 10:00. The
// copy's side did what each row says.
TEST(FirstConflict, TheLogsApartMergeExactlyOrNotAtAll) {
    const std::string common = logLine("09:00:00", 0, 2);
    const std::string current = iniOf(4, 2, 4, "2026/12/14 10:00:00");
    const std::string currentLog = common + logLine("10:00:00", 2, 4);
    // Expected values build on the shared count of 2 points. With a count on each side, 2 + 2 + 2
    // gives 6 points and 3 clicks, and the later time stays. A reset at 11:00 follows the count at
    // 10:00 and leaves 0; one at 09:30 comes before it and leaves 2. Neither lowers the lifetime
    // counters, which stay at 2 clicks and 4 points.
    struct Row {
        const char* what;
        std::string copy;
        std::string copyTail;
        // Empty where the merge must be refused.
        std::optional<Counts> expected;
    } const rows[] = {
        {"a count on each side", iniOf(4, 2, 4, "2026/12/14 11:00:00"), logLine("11:00:00", 2, 4),
         Counts{6, 3, 6, "2026/12/14 11:00:00"}},
        {"a reset after this side's count", iniOf(0, 1, 2, ""),
         logLine("11:00:00", 2, 0, "リセットしました。"), Counts{0, 2, 4, ""}},
        {"a reset before it", iniOf(0, 1, 2, ""), logLine("09:30:00", 2, 0, "リセットしました。"),
         Counts{2, 2, 4, "2026/12/14 10:00:00"}},
        {"two counts and an undo", iniOf(4, 2, 4, ""),
         logLine("11:00:00", 2, 4) + logLine("11:01:00", 4, 6) + logLine("11:02:00", 6, 4),
         Counts{6, 3, 6, ""}},
        {"a registration that kept the points", iniOf(4, 2, 4, "2026/12/14 11:00:00"),
         logLine("10:30:00", 2, 2, "登録・修正しました。") + logLine("11:00:00", 2, 4),
         Counts{6, 3, 6, "2026/12/14 11:00:00"}},
        {"a count the log lacks", iniOf(6, 3, 6, "2026/12/14 11:00:00"), logLine("11:00:00", 2, 4),
         std::nullopt},
        {"lifetime counters no line explains", iniOf(4, 7, 4, "2026/12/14 11:00:00"),
         logLine("11:00:00", 2, 4), std::nullopt},
        {"an action deleted", iniOf(2, 1, 2, "2026/12/14 09:00:00"),
         logLine("11:00:00", 0, 0, "削除しました。"), std::nullopt},
        {"a restore", iniOf(0, 1, 2, ""),
         logLine("11:00:00", 0, 0, "のバックアップに戻しました。", "2026-12-14 08:00:00"),
         std::nullopt},
        {"a line of an action it does not hold", iniOf(2, 2, 3, "2026/12/14 09:00:00"),
         logLine("11:00:00", 0, 1, "", "Run"), std::nullopt},
        {"a line that does not read", iniOf(4, 2, 4, "2026/12/14 11:00:00"),
         "2026/12/14 11:00:00 00002 => 00004\r\n", std::nullopt},
        {"nothing apart in the logs", iniOf(8, 4, 8, "2026/12/14 11:00:00"), "", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::optional<Counts> got =
            merged(current, currentLog, row.copy, common + row.copyTail);
        // Stops the test on a mismatch, so `row.expected` surely holds a value wherever `got` does
        // below.
        ASSERT_EQ(got.has_value(), row.expected.has_value());
        if (got) {
            EXPECT_EQ(got->nowPoint, row.expected->nowPoint);
            EXPECT_EQ(got->clicks, row.expected->clicks);
            EXPECT_EQ(got->points, row.expected->points);
            EXPECT_EQ(got->lastCount, row.expected->lastCount);
        }
    }
}

// Where the two logs part: at the first line that differs, however long the part both
// hold, and a copy whose log is this side's whole log and more holds only its own lines.
TEST(FirstConflict, TheLogsPartAtTheirFirstDifferentLine) {
    std::string common;
    for (int i = 0; i < 3000; ++i) {
        char time[16];
        std::snprintf(time, sizeof time, "%02d:%02d:%02d", i / 3600, i / 60 % 60, i % 60);
        // Count `i` goes from 2i to 2i + 2, so the last one, at 00:49:59, ends on the 6000 points
        // that `current` holds.
        common += logLine(time, 2 * i, 2 * i + 2);
    }
    const std::string current = iniOf(6000, 3000, 6000, "2026/12/14 00:49:59");
    const std::string copy = iniOf(6002, 3001, 6002, "2026/12/14 23:00:00");
    // This side has no line of its own, so the result must equal the copy: 6000 + 2 points and
    // 3000 + 1 clicks.
    const std::optional<Counts> got =
        merged(current, common, copy, common + logLine("23:00:00", 6000, 6002));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->nowPoint, 6002);
    EXPECT_EQ(got->clicks, 3001);
}
