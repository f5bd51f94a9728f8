#include "backends/qt/request_reader.h"

#include <algorithm>
#include <cerrno>
#include <sys/socket.h>
#include <utility>

#include <QSocketNotifier>
#include <QTimer>

#include "os/instance_guard.h"

namespace {

// A caller has this long to send its whole request.
constexpr int SendMilliseconds = 2000;
// At most this many callers at once; the others wait on the channel's own queue until
// one has gone. Far more than a status bar and a shortcut send together.
constexpr std::size_t MaxCallers = 16;

}  // namespace

struct RequestReader::Caller {
    int fd = -1;
    std::string received;
    std::unique_ptr<QSocketNotifier> reads;
    QTimer deadline;
    // The request went to the program: only its answer is left to come.
    bool handedOn = false;
};

RequestReader::RequestReader(int channel, std::function<RequestHandler()> handler,
                             std::function<void()> show)
    : m_channel(channel), m_handler(std::move(handler)), m_show(std::move(show)) {
    m_channelReads = std::make_unique<QSocketNotifier>(m_channel, QSocketNotifier::Read);
    QObject::connect(m_channelReads.get(), &QSocketNotifier::activated, [this] { takeCallers(); });
}

RequestReader::~RequestReader() {
    m_alive.reset();
    for (const auto& caller : m_callers) {
        caller->deadline.stop();
        caller->reads.reset();
        DropRequester(caller->fd);
    }
    m_channelReads.reset();
}

void RequestReader::takeCallers() {
    while (m_callers.size() < MaxCallers) {
        const int fd = AcceptRequester(m_channel);
        if (fd < 0) {
            break;
        }
        auto caller = std::make_unique<Caller>();
        Caller* taken = caller.get();
        taken->fd = fd;
        taken->reads = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(taken->reads.get(), &QSocketNotifier::activated,
                         [this, taken] { read(*taken); });
        // A caller that sends nothing, or too little, is not waited for.
        taken->deadline.setSingleShot(true);
        QObject::connect(&taken->deadline, &QTimer::timeout, [this, taken] { drop(*taken); });
        taken->deadline.start(SendMilliseconds);
        m_callers.push_back(std::move(caller));
    }
    listenWhileRoom();
}

void RequestReader::listenWhileRoom() {
    if (m_channelReads) {
        m_channelReads->setEnabled(m_callers.size() < MaxCallers);
    }
}

void RequestReader::forget(Caller& caller) {
    caller.deadline.stop();
    const auto found =
        std::find_if(m_callers.begin(), m_callers.end(),
                     [&caller](const std::unique_ptr<Caller>& c) { return c.get() == &caller; });
    if (found != m_callers.end()) {
        // The notifier may be the one whose signal runs now: it goes once that returns.
        if ((*found)->reads) {
            (*found)->reads->setEnabled(false);
            (*found)->reads.release()->deleteLater();
        }
        m_callers.erase(found);
    }
    listenWhileRoom();
}

void RequestReader::drop(Caller& caller) {
    // Only a caller still sending: one whose request is with the program gets its answer.
    if (caller.handedOn) {
        return;
    }
    DropRequester(caller.fd);
    forget(caller);
}

void RequestReader::read(Caller& caller) {
    const bool open = ReadFromRequester(caller.fd, caller.received);
    ChannelRequest request;
    switch (ScanRequest(caller.received, request)) {
        case ScanResult::Invalid:
            drop(caller);
            return;
        case ScanResult::Incomplete:
            if (!open) {
                drop(caller);
            }
            return;
        case ScanResult::Complete:
            break;
    }
    const int fd = caller.fd;
    caller.handedOn = true;
    caller.deadline.stop();
    caller.reads->setEnabled(false);
    // A caller that gave up has closed its end (read as the end of the stream) or reset
    // it. Asked only until the answer closes `fd`.
    request.callerWaiting = [fd] {
        char byte;
        const ssize_t n = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        return n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR));
    };
    Caller* handed = &caller;
    auto answer = [this, alive = std::weak_ptr<int>(m_alive), handed,
                   fd](const ChannelReply& reply) {
        if (!alive.lock()) {
            return;
        }
        AnswerRequester(fd, reply);
        forget(*handed);
    };
    DispatchRequest(request, m_handler ? m_handler() : RequestHandler(), answer, m_show);
}
