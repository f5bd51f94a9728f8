/*
 * Checks the text of a history line, its conversion to CP932 when it is appended to the log, the
 * error for a log that cannot be written, and the wrapping arithmetic of the counters.
 */
#include "service/history_log.h"

#include <filesystem>
#include <gtest/gtest.h>

#include "model/counting_rules.h"
#include "support/test_files.h"

TEST(HistoryLine, PadsPointsToTheGoalWidthAndEndsWithCrLf) {
    struct Case {
        int from;
        int to;
        const char* message;
        const char* line;
    };
    // Zeros fill the points up to five characters, the sign included, so -5 becomes 000-5; 123456
    // is longer and stays whole.
    const Case cases[] = {
        {5, 10, "", "2006/08/18 12:34:56 00005 => 00010 「Run」\r\n"},
        {7, 123456, "やった", "2006/08/18 12:34:56 00007 => 123456 「Run」やった\r\n"},
        {-5, 0, "", "2006/08/18 12:34:56 000-5 => 00000 「Run」\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HistoryLine("2006/08/18 12:34:56", c.from, c.to, "Run", c.message), c.line);
    }
}

TEST(HistoryLog, AppendsCp932LinesAndCreatesTheFileOnFirstUse) {
    TempDir dir;
    const std::string path = dir.file("plaudex.log");
    AppendHistoryLine(path, HistoryLine("2006/08/18 12:34:56", 0, 1, "散歩", ""));
    AppendHistoryLine(path, HistoryLine("2006/08/18 12:35:00", 1, 0, "散歩", ResetMessage));
    EXPECT_EQ(readBytes(path),
              sjis("2006/08/18 12:34:56 00000 => 00001 「散歩」\r\n"
                   "2006/08/18 12:35:00 00001 => 00000 「散歩」リセットしました。\r\n"));
}

TEST(HistoryLog, AFailureIsAnIoErrorNamingTheFile) {
    TempDir dir;
    const std::string path = dir.file("plaudex.log");
    // A folder under the log's name makes opening it for appending fail.
    std::filesystem::create_directory(path);
    try {
        AppendHistoryLine(path, "x\r\n");
        FAIL() << "no error";
    } catch (const HistoryWriteError& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos);
    }
}

TEST(Counters, WrapAroundAt32BitsInsteadOfOverflowing) {
    // The lowest int is written as -2147483647 - 1 because 2147483648 does not fit a 32-bit int
    // before the minus applies.
    EXPECT_EQ(AddWrapping(2147483647, 1), -2147483647 - 1);
    EXPECT_EQ(SubtractWrapping(-2147483647 - 1, 1), 2147483647);
    EXPECT_EQ(AddWrapping(-3, 5), 2);
}
