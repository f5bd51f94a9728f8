#include "ui/report_runner.h"

#include <functional>
#include <stdexcept>
#include <string>

#include "report/report.h"
#include "service/session.h"
#include "widgets/application.h"
#include "widgets/backend.h"

ReportRunner::~ReportRunner() {
    m_alive.reset();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void ReportRunner::run() {
    if (m_running) {
        return;
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
    // Taken here, on the loop's thread: the slots and options in memory are newer than
    // the INI file until the next save, and the worker must not touch them.
    ReportInput input =
        reportInputFrom(m_session.actions(), m_session.settings().clickHistory,
                        m_session.files().logFileName, m_session.settings().dayStartHour);
    m_running = true;
    Backend& backend = m_app.backend();
    Application& app = m_app;
    const std::weak_ptr<int> alive = m_alive;
    m_thread = std::thread([this, &backend, &app, alive, input = std::move(input)] {
        std::function<void()> done;
        try {
            const ReportFiles files = buildReport(input);
            done = [this, &backend, page = files.html] {
                m_running = false;
                backend.openDocument(page);
            };
        } catch (const std::exception& e) {
            done = [this, error = std::string(e.what())] {
                m_running = false;
                throw std::runtime_error(error);
            };
        }
        backend.post([alive, &app, done = std::move(done)] {
            // The program may have ended meanwhile.
            if (alive.lock()) {
                app.guarded(done);
            }
        });
    });
}
