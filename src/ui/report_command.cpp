#include <memory>
#include <stdexcept>
#include <utility>

#include "app/form.h"
#include "platform/application.h"
#include "platform/backend.h"
#include "report/report.h"

void TForm1::onReportChosen(TObject*) {
    // The report of a long log takes a while; one is enough, and it opens its page
    // when done.
    if (m_reportRunning) {
        return;
    }
    if (m_reportThread.joinable()) {
        m_reportThread.join();
    }
    // Taken here, on the loop's thread: the slots and options in memory are newer than
    // the INI file until the next save, and the worker must not touch them.
    ReportInput input =
        reportInputFrom(SlotTable, Settings->GetClickHistory(), m_files.logFileName);
    m_reportRunning = true;
    Backend& backend = Application->backend();
    const std::weak_ptr<int> alive = m_alive;
    // Off the loop's thread, so the tray stays responsive however long the log is.
    m_reportThread = std::thread([this, &backend, alive, input = std::move(input)] {
        std::function<void()> done;
        try {
            const ReportFiles files = buildReport(input);
            done = [this, page = files.html] {
                m_reportRunning = false;
                ShellExecuteOpen(this, page);
            };
        } catch (const std::exception& e) {
            done = [this, error = std::string(e.what())] {
                m_reportRunning = false;
                throw std::runtime_error(error);
            };
        }
        backend.post([alive, done = std::move(done)] {
            // The form may have gone with the program's end meanwhile.
            if (alive.lock() && Application != nullptr) {
                Application->invokeGuarded(done);
            }
        });
    });
}
