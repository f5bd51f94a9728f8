#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// What one process of ours asks the running copy over its channel, and the answer.
// Small, versioned and bounded: a header line "plaudex/1 VERB LENGTH\n" and LENGTH bytes
// of argument; the answer "plaudex/1 CODE OUTLENGTH ERRLENGTH\n" and both texts. A peer
// that sends anything else, or more, is closed without an answer.

struct ChannelRequest {
    // "show", "count", "undo", "status" or "status-json".
    std::string verb;
    std::string argument;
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
// runs `show`; every other request goes to `handler`, or is refused without one.
void DispatchRequest(const ChannelRequest& request, const RequestHandler& handler,
                     const std::function<void(const ChannelReply&)>& answer,
                     const std::function<void()>& show);

// The most a request may take: an action's name is far shorter.
inline constexpr std::size_t MaxRequestBytes = 4096;
// The most an answer may take: ten actions' status with room to spare.
inline constexpr std::size_t MaxReplyBytes = 1 << 20;

std::string EncodeRequest(const ChannelRequest& request);

enum class ScanResult { Incomplete, Complete, Invalid };
// Reads `bytes` received so far. Complete fills `request`; Invalid means the peer sent
// something that is no request of ours (or too much) and must be closed.
ScanResult ScanRequest(std::string_view bytes, ChannelRequest& request);

std::string EncodeReply(const ChannelReply& reply);
// The same for an answer.
ScanResult ScanReply(std::string_view bytes, ChannelReply& reply);
