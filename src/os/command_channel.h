#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// What one process of ours asks the running copy over its channel, and the answer.
// Small, versioned and bounded: a header line "plaudex/1 VERB LENGTH WAIT\n" and LENGTH
// bytes of argument, WAIT being how many milliseconds the caller still waits for the
// answer once it has sent the request (a caller of an earlier version sends no WAIT);
// the answer "plaudex/1 CODE OUTLENGTH ERRLENGTH\n" and both texts. A peer that sends
// anything else, or more, is closed without an answer.

// What one process of ours can ask the running copy: a later launch asks it to show
// itself, the command line to count, undo or tell its status (for people or as JSON), or
// to restore a backup (named by its time).
enum class Verb { Show, Count, Undo, Status, StatusJson, Restore };

// Every verb there is, with its one spelling on the wire and whether an argument comes
// with it (an action's name or slot; a backup's time).
struct VerbSpelling {
    Verb verb;
    std::string_view wire;
    bool namesAction;
};
inline constexpr VerbSpelling Verbs[] = {
    {Verb::Show, "show", false},
    {Verb::Count, "count", true},
    {Verb::Undo, "undo", true},
    {Verb::Status, "status", false},
    {Verb::StatusJson, "status-json", false},
    {Verb::Restore, "restore", true},
};
std::string_view WireSpelling(Verb verb);
std::optional<Verb> VerbOfWire(std::string_view wire);
bool NamesAction(Verb verb);

struct ChannelRequest {
    Verb verb = Verb::Show;
    std::string argument;
    // How long the caller waits for the answer from the moment it sends the request, in
    // milliseconds; 0 when it did not say.
    int waitMilliseconds = 0;
    // The running copy's side: whether the caller still waits (its time has not run out
    // and it has not hung up). Set by the channel the request came through; empty when
    // nothing is known, which counts as waiting.
    std::function<bool()> callerWaiting = nullptr;
};

struct ChannelReply {
    int exitCode = 0;
    std::string out;
    std::string err;
};

// What the running copy does with a request: `answer` is called once, with the reply,
// perhaps later (the request waits for the command that runs now).
using RequestHandler = std::function<void(const ChannelRequest& request,
                                          std::function<void(const ChannelReply&)> answer)>;

// Hands a whole request on in the running copy: "show" is answered at once and then
// runs `show`; every other request goes to `handler`, or is refused without one. The
// request's time starts now: from here `callerWaiting` also says no once the caller's
// wait is (nearly) over, since an answer after that would go unheard.
void DispatchRequest(const ChannelRequest& request, const RequestHandler& handler,
                     const std::function<void(const ChannelReply&)>& answer,
                     const std::function<void()>& show);

// How long the running copy lets a count or undo wait for what the person has open
// (a menu, a box, the form) before it answers "busy": less than the command line waits
// for its answer, so that the caller hears "busy", not silence.
inline constexpr int BusyWaitMilliseconds = 5000;
// What is left of a caller's wait for the answer to travel and a commit to finish:
// nothing is started in that last part of the wait.
inline constexpr int AnswerMilliseconds = 250;

// The most a request may take: an action's name is far shorter.
inline constexpr std::size_t MaxRequestBytes = 4096;
// The most an answer may take: ten actions' status with room to spare.
inline constexpr std::size_t MaxReplyBytes = 1 << 20;

// The longest wait a request may say: a day, far more than any caller waits.
inline constexpr int MaxRequestWaitMilliseconds = 86'400'000;

std::string EncodeRequest(const ChannelRequest& request);

enum class ScanResult { Incomplete, Complete, Invalid };
// Reads `bytes` received so far. Complete fills `request`; Invalid means the peer sent
// something that is no request of ours (or too much) and must be closed.
ScanResult ScanRequest(std::string_view bytes, ChannelRequest& request);

std::string EncodeReply(const ChannelReply& reply);
// The same for an answer.
ScanResult ScanReply(std::string_view bytes, ChannelReply& reply);
