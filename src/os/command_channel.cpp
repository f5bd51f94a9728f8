/*
 * Turns requests and replies into bounded byte strings and back, and routes a decoded request in
 * the running copy. The encoders write a header line carrying byte lengths, then the raw texts.
 * The scanners keep no state between calls: they take everything received so far and say
 * Incomplete until the announced lengths are reached. Both go through the same header splitter and
 * number reader, so requests and replies obey the same limits. DispatchRequest answers a show
 * itself and gives other verbs to the handler, with a deadline attached when the caller stated a
 * wait.
 */
#include "os/command_channel.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <memory>
#include <vector>

#include "base/number_text.h"
#include "os/instance_guard.h"

namespace {

constexpr std::string_view Magic = "plaudex/1";
// A header line is the magic and up to three short fields.
constexpr std::size_t MaxHeaderBytes = 64;

// Empty fields are kept, so a doubled or trailing space changes the field count and the scanners
// refuse the line. An empty line still gives one empty field, which is why header() may call
// front().
std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= line.size()) {
        const std::size_t end = std::min(line.find(' ', start), line.size());
        parts.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// A decimal number of ours: digits only, no sign, no leading blank.
std::optional<std::size_t> number(std::string_view text) {
    // Nine digits reach at most 999999999, so the sum of two lengths in ScanReply fits even a
    // 32-bit size_t.
    if (text.size() > 9) {
        return std::nullopt;
    }
    return WholeDecimal<std::size_t>(text);
}

// Splits off the header line. Incomplete until its line end has come.
ScanResult header(std::string_view bytes, std::vector<std::string_view>& parts,
                  std::string_view& body) {
    const std::size_t end = bytes.find('\n');
    if (end == std::string_view::npos) {
        // Exactly 64 bytes without a line end are still Incomplete, because the line end may come
        // next at index 64, which the check below accepts.
        return bytes.size() > MaxHeaderBytes ? ScanResult::Invalid : ScanResult::Incomplete;
    }
    if (end > MaxHeaderBytes) {
        return ScanResult::Invalid;
    }
    parts = fields(bytes.substr(0, end));
    body = bytes.substr(end + 1);
    return parts.front() == Magic ? ScanResult::Complete : ScanResult::Invalid;
}

}  // namespace

std::string_view WireSpelling(Verb verb) {
    for (const VerbSpelling& spelling : Verbs) {
        if (spelling.verb == verb) {
            return spelling.wire;
        }
    }
    return {};
}

std::optional<Verb> VerbOfWire(std::string_view wire) {
    for (const VerbSpelling& spelling : Verbs) {
        if (spelling.wire == wire) {
            return spelling.verb;
        }
    }
    return std::nullopt;
}

bool NamesAction(Verb verb) {
    for (const VerbSpelling& spelling : Verbs) {
        if (spelling.verb == verb) {
            return spelling.namesAction;
        }
    }
    return false;
}

std::string EncodeRequest(const ChannelRequest& request) {
    // Undo with argument "tea" and a wait of 3000 becomes "plaudex/1 undo 3 3000", a line end,
    // then "tea".
    std::string header = std::string(Magic) + " " + std::string(WireSpelling(request.verb)) + " " +
                         std::to_string(request.argument.size());
    // A zero wait is left out rather than written, since ScanRequest refuses an explicit 0; a
    // longer wait than the maximum is cut to it for the same reason.
    if (request.waitMilliseconds > 0) {
        header +=
            " " + std::to_string(std::min(request.waitMilliseconds, MaxRequestWaitMilliseconds));
    }
    return header + "\n" + request.argument;
}

ScanResult ScanRequest(std::string_view bytes, ChannelRequest& request) {
    if (bytes.size() > MaxRequestBytes) {
        return ScanResult::Invalid;
    }
    std::vector<std::string_view> parts;
    std::string_view body;
    if (const ScanResult r = header(bytes, parts, body); r != ScanResult::Complete) {
        return r;
    }
    // Three fields mean that no wait was stated, which reads as 0; any other count than three or
    // four leaves the length empty and so fails below.
    const auto length = parts.size() == 3 || parts.size() == 4 ? number(parts[2]) : std::nullopt;
    const auto wait = parts.size() == 4 ? number(parts[3]) : std::optional<std::size_t>(0);
    const std::optional<Verb> verb = parts.size() >= 2 ? VerbOfWire(parts[1]) : std::nullopt;
    if (!length || !verb || !wait || *wait > static_cast<std::size_t>(MaxRequestWaitMilliseconds) ||
        (parts.size() == 4 && *wait == 0)) {
        return ScanResult::Invalid;
    }
    if (body.size() < *length) {
        return ScanResult::Incomplete;
    }
    // Bytes past the announced length make the whole request invalid, so a second message cannot
    // follow the first.
    if (body.size() > *length) {
        return ScanResult::Invalid;
    }
    // The output is written only after every check has passed; Incomplete and Invalid leave it
    // untouched.
    request.verb = *verb;
    request.argument = std::string(body);
    request.waitMilliseconds = static_cast<int>(*wait);
    return ScanResult::Complete;
}

std::string EncodeReply(const ChannelReply& reply) {
    // Exit code 1 with "ok" as output and no error text becomes "plaudex/1 1 2 0", a line end,
    // then "ok".
    return std::string(Magic) + " " + std::to_string(reply.exitCode) + " " +
           std::to_string(reply.out.size()) + " " + std::to_string(reply.err.size()) + "\n" +
           reply.out + reply.err;
}

ScanResult ScanReply(std::string_view bytes, ChannelReply& reply) {
    if (bytes.size() > MaxReplyBytes) {
        return ScanResult::Invalid;
    }
    std::vector<std::string_view> parts;
    std::string_view body;
    if (const ScanResult r = header(bytes, parts, body); r != ScanResult::Complete) {
        return r;
    }
    const auto code = parts.size() == 4 ? number(parts[1]) : std::nullopt;
    const auto outLength = parts.size() == 4 ? number(parts[2]) : std::nullopt;
    const auto errLength = parts.size() == 4 ? number(parts[3]) : std::nullopt;
    if (!code || !outLength || !errLength || *code > 255) {
        return ScanResult::Invalid;
    }
    if (body.size() < *outLength + *errLength) {
        return ScanResult::Incomplete;
    }
    if (body.size() > *outLength + *errLength) {
        return ScanResult::Invalid;
    }
    reply.exitCode = static_cast<int>(*code);
    reply.out = std::string(body.substr(0, *outLength));
    // The rest is exactly the error text, since the body size was matched against both lengths
    // above.
    reply.err = std::string(body.substr(*outLength));
    return ScanResult::Complete;
}

bool AskRunningCopyToShow(const std::string& name) {
    ChannelReply reply;
    // Only the outcome counts here; the exit code in the reply is not looked at.
    return AskRunningCopy(name, {Verb::Show, ""}, reply, 3000) == AskOutcome::Answered;
}

void DispatchRequest(const ChannelRequest& request, const RequestHandler& handler,
                     const std::function<void(const ChannelReply&)>& answer,
                     const std::function<void()>& show) {
    if (request.verb == Verb::Show) {
        // Answering first keeps the caller from waiting on show(). The default reply is exit code
        // 0 with both texts empty.
        answer({});
        show();
    } else if (handler) {
        ChannelRequest timed = request;
        if (request.waitMilliseconds > 0) {
            // The wait is counted from now, so no clock is shared with the caller. The
            // answer still has to travel and a commit takes a moment: nothing is started
            // in the last part of the wait.
            using Clock = std::chrono::steady_clock;
            constexpr auto answerTime = std::chrono::milliseconds(AnswerMilliseconds);
            // A wait of 3000 puts the deadline 2750 ms from now; with 250 or less it has already
            // passed, so callerWaiting says no from the first call.
            const auto deadline =
                Clock::now() + std::chrono::milliseconds(request.waitMilliseconds) - answerTime;
            // The channel's own check is captured by copy, so the handler may keep the request and
            // ask after this function has returned.
            timed.callerWaiting = [deadline, connected = request.callerWaiting] {
                return Clock::now() < deadline && (!connected || connected());
            };
        }
        handler(timed, answer);
    } else {
        answer({1, "", "plaudex: the running copy takes no requests\n"});
    }
}
