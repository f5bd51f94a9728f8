/*
 * Checks the text protocol through which a caller hands a command to the running copy and gets its
 * answer. A request is a header line with protocol version, verb, argument length and an optional
 * wait in milliseconds, followed by the argument; a reply's header carries an exit code and two
 * lengths. The scan functions tell input that needs more bytes from input that can never become
 * valid. DispatchRequest then passes a request to a handler, together with a way to ask whether
 * the caller still waits.
 */
#include "os/command_channel.h"

#include <gtest/gtest.h>
#include <optional>

// Incomplete means that more bytes may still finish the message, Invalid that none can, so each
// malformed header must give the latter.
TEST(CommandChannel, ARequestIsTakenWholeOrRefused) {
    const std::string count = EncodeRequest({Verb::Count, "朝 の 散歩"});
    ChannelRequest request;
    // Every cut of a good request is only incomplete; the whole is the request.
    for (std::size_t cut = 0; cut < count.size(); ++cut) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(ScanRequest(count.substr(0, cut), request), ScanResult::Incomplete);
    }
    ASSERT_EQ(ScanRequest(count, request), ScanResult::Complete);
    EXPECT_EQ(request.verb, Verb::Count);
    EXPECT_EQ(request.argument, "朝 の 散歩");

    // Numbers must be plain digits within bounds: signs, a doubled space, a wait of 0 and one of
    // 86400001 (a millisecond over a day) are refused. The last case announces 10 bytes and brings
    // 3, so it is merely unfinished.
    const struct {
        std::string bytes;
        ScanResult result;
    } cases[] = {
        {"plaudex/1 status 0\n", ScanResult::Complete},
        {"plaudex/1 status-json 0\n", ScanResult::Complete},
        {"garbage\n", ScanResult::Invalid},
        {"plaudex/2 count 1\n0", ScanResult::Invalid},
        {"plaudex/1 delete 1\n0", ScanResult::Invalid},
        {"plaudex/1 count 1\n01", ScanResult::Invalid},  // more than it said
        {"plaudex/1 count -1\n", ScanResult::Invalid},
        {"plaudex/1 count +1\n0", ScanResult::Invalid},
        {"plaudex/1 count 1 6000\n0", ScanResult::Complete},  // the caller's wait
        {"plaudex/1 count 1 6000 2\n0", ScanResult::Invalid},
        {"plaudex/1 count 1 0\n0", ScanResult::Invalid},
        {"plaudex/1 count 1 -6000\n0", ScanResult::Invalid},
        {"plaudex/1 count 1 86400001\n0", ScanResult::Invalid},
        {"plaudex/1  count 1\n0", ScanResult::Invalid},
        {"plaudex/1 count 99999999999\n", ScanResult::Invalid},
        {"plaudex/1 count 5000\n" + std::string(5000, 'a'), ScanResult::Invalid},  // too much
        {std::string(100, 'p'), ScanResult::Invalid},  // a header with no end
        {"plaudex/1 count 10\nabc", ScanResult::Incomplete},
    };
    for (const auto& c : cases) {
        // Shortened so that the 5000-byte case doesn't flood a failure message.
        SCOPED_TRACE(c.bytes.substr(0, 40));
        EXPECT_EQ(ScanRequest(c.bytes, request), c.result);
    }
}

// Each verb has one spelling on the wire, which reads back as the same verb.
TEST(CommandChannel, EveryVerbTravelsUnderItsOneSpelling) {
    for (const VerbSpelling& spelling : Verbs) {
        SCOPED_TRACE(std::string(spelling.wire));
        ChannelRequest got;
        // The empty argument is accepted here for every verb, also for those that name an action.
        ASSERT_EQ(ScanRequest(EncodeRequest({spelling.verb, ""}), got), ScanResult::Complete);
        EXPECT_EQ(got.verb, spelling.verb);
        // With no wait set, the header ends after the length; no third number is written.
        EXPECT_EQ(EncodeRequest({spelling.verb, ""}),
                  "plaudex/1 " + std::string(spelling.wire) + " 0\n");
        int named = 0;
        // The loop meets the spelling itself too, so a count of 1 means that no other verb shares
        // it.
        for (const VerbSpelling& other : Verbs) {
            named += other.wire == spelling.wire ? 1 : 0;
        }
        EXPECT_EQ(named, 1);
    }
    EXPECT_TRUE(NamesAction(Verb::Count));
    EXPECT_TRUE(NamesAction(Verb::Undo));
    EXPECT_FALSE(NamesAction(Verb::StatusJson));
    // Wire names are matched with regard to case.
    EXPECT_FALSE(VerbOfWire("Count"));
}

TEST(CommandChannel, AReplyCarriesTheExitCodeAndBothTexts) {
    const ChannelReply sent{3, "", "plaudex: 「Run」は一時無効です\n"};
    const std::string bytes = EncodeReply(sent);
    ChannelReply reply;
    // One byte short of the end, the header is whole but the error text is not.
    EXPECT_EQ(ScanReply(bytes.substr(0, bytes.size() - 1), reply), ScanResult::Incomplete);
    ASSERT_EQ(ScanReply(bytes, reply), ScanResult::Complete);
    EXPECT_EQ(reply.exitCode, 3);
    EXPECT_EQ(reply.out, "");
    EXPECT_EQ(reply.err, sent.err);
    EXPECT_EQ(ScanReply(bytes + "x", reply), ScanResult::Invalid);
    // An exit code of 256 is refused, and so is the next header, which lacks one of its two
    // lengths.
    EXPECT_EQ(ScanReply("plaudex/1 256 0 0\n", reply), ScanResult::Invalid);
    EXPECT_EQ(ScanReply("plaudex/1 0 0\n", reply), ScanResult::Invalid);
}

// The caller's wait travels with the request and runs from when the running copy takes
// it; past it, or once the caller hung up, the handler is told the caller is gone.
TEST(CommandChannel, ARequestCarriesHowLongItsCallerWaits) {
    ChannelRequest sent{Verb::Count, "0"};
    sent.waitMilliseconds = 6000;
    ChannelRequest got;
    ASSERT_EQ(ScanRequest(EncodeRequest(sent), got), ScanResult::Complete);
    EXPECT_EQ(got.waitMilliseconds, 6000);

    // Both conditions must hold for the caller to count as waiting. A wait of 1 ms is already too
    // short, while 0 means that no limit was given, so only hanging up could end it.
    const struct {
        const char* what;
        int wait;
        bool hungUp;
        bool waiting;
    } cases[] = {
        {"time left", 60000, false, true},
        {"time left, but hung up", 60000, true, false},
        {"too little time left for the answer to come back", 1, false, false},
        {"a caller of an earlier version says no time", 0, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChannelRequest request{Verb::Count, "0"};
        request.waitMilliseconds = c.wait;
        request.callerWaiting = [&] { return !c.hungUp; };
        // Stays empty if the handler never runs, which the assertion below tells apart from an
        // answer of false. It also requires the handler to run before DispatchRequest returns.
        std::optional<bool> waiting;
        DispatchRequest(
            request,
            [&](const ChannelRequest& handed, const std::function<void(const ChannelReply&)>&) {
                // Asks the request as handed over, whose check takes in the time limit as well;
                // the function set above knows only about hanging up.
                waiting = handed.callerWaiting();
            },
            [](const ChannelReply&) {}, [] {});
        ASSERT_TRUE(waiting);
        EXPECT_EQ(*waiting, c.waiting);
    }
}
