/*
 * Carries one caller at a time from the channel to its answer, all in the event loop. The
 * channel's notifier accepts a caller and is then switched off, and the caller's own notifier
 * gathers bytes in m_received until ScanRequest finds them complete or invalid. A complete request
 * goes to DispatchRequest with a function that answers it. Only that answer, or dropping the
 * caller, switches the channel's notifier on again.
 */
#include "backends/qt/request_reader.h"

#include <cerrno>
#include <sys/socket.h>
#include <utility>

#include <QSocketNotifier>

#include "os/instance_guard.h"

RequestReader::RequestReader(int channel, RequestHandler handler, std::function<void()> show)
    : m_channel(channel), m_handler(std::move(handler)), m_show(std::move(show)) {
    m_deadline.setSingleShot(true);
    QObject::connect(&m_deadline, &QTimer::timeout, [this] { dropRequester(); });
    m_channelReads = std::make_unique<QSocketNotifier>(m_channel, QSocketNotifier::Read);
    QObject::connect(m_channelReads.get(), &QSocketNotifier::activated,
                     [this] { takeRequester(); });
}

RequestReader::~RequestReader() {
    m_deadline.stop();
    m_requesterReads.reset();
    m_channelReads.reset();
}

void RequestReader::takeRequester() {
    const int fd = AcceptRequester(m_channel);
    if (fd < 0) {
        return;
    }
    m_channelReads->setEnabled(false);
    m_requester = fd;
    m_received.clear();
    m_requesterReads = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(m_requesterReads.get(), &QSocketNotifier::activated,
                     [this] { readRequest(); });
    // A caller that sends nothing, or too little, is not waited for.
    m_deadline.start(2000);
}

void RequestReader::stopReading() {
    // The notifier goes once its own signal has returned.
    m_deadline.stop();
    if (m_requesterReads) {
        m_requesterReads->setEnabled(false);
        m_requesterReads.release()->deleteLater();
    }
    // The descriptor stays open here: readRequest has kept a copy for the answer, and
    // dropRequester has already handed it to DropRequester.
    m_requester = -1;
}

void RequestReader::listenAgain() {
    if (m_channelReads) {
        m_channelReads->setEnabled(true);
    }
}

void RequestReader::dropRequester() {
    if (m_requester >= 0) {
        DropRequester(m_requester);
    }
    stopReading();
    listenAgain();
}

void RequestReader::readRequest() {
    // The end of the stream is judged only after the scan, so a request whose last bytes came
    // together with it is still taken.
    const bool open = ReadFromRequester(m_requester, m_received);
    ChannelRequest request;
    switch (ScanRequest(m_received, request)) {
        case ScanResult::Invalid:
            dropRequester();
            return;
        case ScanResult::Incomplete:
            if (!open) {
                dropRequester();
            }
            return;
        case ScanResult::Complete:
            break;
    }
    const int fd = m_requester;
    stopReading();
    // A caller that gave up has closed its end (read as the end of the stream) or reset
    // it. Asked only until the answer closes `fd`.
    request.callerWaiting = [fd] {
        // The peek leaves the stream as it is. An open but silent caller gives EAGAIN and counts
        // as waiting; 0 is the end of the stream and does not.
        char byte;
        const ssize_t n = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        return n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR));
    };
    auto answer = [this, fd](const ChannelReply& reply) {
        AnswerRequester(fd, reply);
        listenAgain();
    };
    DispatchRequest(request, m_handler, answer, m_show);
}
