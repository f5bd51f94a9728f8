#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "os/command_channel.h"

class QSocketNotifier;

// Reads the requests of other processes of ours off the channel and hands each to the
// program with the means to answer it. Every caller has a connection of its own, read
// as its bytes come and given two seconds to send its request: one that is slow, idle or
// waiting for its answer never keeps another waiting.
class RequestReader {
public:
    // `handler` gives who answers requests now; `show`: a later copy asked us to show
    // ourselves.
    RequestReader(int channel, std::function<RequestHandler()> handler, std::function<void()> show);
    ~RequestReader();
    RequestReader(const RequestReader&) = delete;
    RequestReader& operator=(const RequestReader&) = delete;

    // Callers connected now, whether still sending or waiting for their answer.
    std::size_t callers() const { return m_callers.size(); }

private:
    struct Caller;

    void takeCallers();
    void read(Caller& caller);
    void drop(Caller& caller);
    void forget(Caller& caller);
    void listenWhileRoom();

    const int m_channel;
    const std::function<RequestHandler()> m_handler;
    const std::function<void()> m_show;
    std::unique_ptr<QSocketNotifier> m_channelReads;
    std::vector<std::unique_ptr<Caller>> m_callers;
    // Answers that come after the reader is gone go nowhere.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
