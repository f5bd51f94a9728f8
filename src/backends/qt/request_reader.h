#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QTimer>

#include "os/command_channel.h"

class QSocketNotifier;

// Reads the requests of other processes of ours off the channel, one caller at a time
// (the channel is not watched while a request is under way), and hands each to the
// program with the means to answer it.
class RequestReader {
public:
    // `show`: a later copy asked us to show ourselves.
    RequestReader(int channel, RequestHandler handler, std::function<void()> show);
    ~RequestReader();
    RequestReader(const RequestReader&) = delete;
    RequestReader& operator=(const RequestReader&) = delete;

private:
    void takeRequester();
    void readRequest();
    void stopReading();
    void listenAgain();
    void dropRequester();

    const int m_channel;
    const RequestHandler m_handler;
    const std::function<void()> m_show;
    std::unique_ptr<QSocketNotifier> m_channelReads;
    int m_requester = -1;
    std::string m_received;
    std::unique_ptr<QSocketNotifier> m_requesterReads;
    QTimer m_deadline;
};
