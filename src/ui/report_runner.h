#pragma once

#include <memory>
#include <thread>

class Application;
class Session;

// Makes the history report on a thread of its own, so the tray keeps answering however
// long the log is, and opens its page once it is done. One at a time: asking again while
// one is being made does nothing.
class ReportRunner {
public:
    ReportRunner(Application& app, const Session& session) : m_app(app), m_session(session) {}
    // A report still being made only reads its copy and writes its own files; it is let
    // finish, so that it never runs while the process ends.
    ~ReportRunner();
    ReportRunner(const ReportRunner&) = delete;
    ReportRunner& operator=(const ReportRunner&) = delete;

    void run();

private:
    Application& m_app;
    const Session& m_session;
    std::thread m_thread;
    bool m_running = false;
    // Results handed back to the loop hold it weakly: gone, the runner takes no more.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
