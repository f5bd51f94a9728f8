// What a user feels of the program itself: rebuilding the menus before a popup, and a
// whole count from choosing the item to its save (synced to the disk) and the history
// line. The files live in the current folder, not /tmp, which is often a RAM disk
// where a sync costs nothing.
#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdlib.h>

#include "app/form.h"
#include "common/clock.h"
#include "common/exe_path.h"
#include "platform/application.h"
#include "platform/headless/headless_backend.h"
#include "store/settings.h"

namespace {

// A started program with ten registered slots in a temporary folder.
class Program {
public:
    explicit Program(bool history) {
        std::string pattern = (std::filesystem::current_path() / "plaudex-bench-XXXXXX").string();
        m_dir = mkdtemp(pattern.data());
        SetExecutablePathForTesting(m_dir + "/plaudex");
        std::ofstream ini(m_dir + "/plaudex.ini", std::ios::binary);
        ini << "[plaudex]\r\nClickHistory=" << (history ? 1 : 0) << "\r\n";
        for (int i = 0; i < SlotCount; ++i) {
            ini << "Plaudex0" << i << "=action" << i << "\r\n";
        }
        for (int i = 0; i < SlotCount; ++i) {
            // Half of them with a cycle, so that the gate does its date arithmetic.
            ini << "[action" << i << "]\r\nPoint=1\r\nGoal=2000000000\r\nCycle=" << (i % 2 ? 24 : 0)
                << "\r\nLastPointUpDateTime=2006/08/18 09:00:00\r\n";
        }
        ini.close();
        installClock(&m_clock);
        m_app = std::make_unique<TApplication>(m_backend);
        m_form = std::make_unique<TForm1>();
    }
    ~Program() {
        m_form.reset();
        delete Settings;
        Settings = nullptr;
        m_app.reset();
        installClock(nullptr);
        SetExecutablePathForTesting("");
        std::filesystem::remove_all(m_dir);
    }
    TForm1& form() { return *m_form; }
    HeadlessBackend& backend() { return m_backend; }

private:
    std::string m_dir;
    FixedClock m_clock{{2006, 8, 18, 12, 0, 0, 0}};
    HeadlessBackend m_backend;
    std::unique_ptr<TApplication> m_app;
    std::unique_ptr<TForm1> m_form;
};

void BM_RefreshMenus(benchmark::State& state) {
    Program program(false);
    for (auto _ : state) {
        program.form().RefreshMenus();
    }
}
BENCHMARK(BM_RefreshMenus)->Unit(benchmark::kMicrosecond);

// Left press, refresh, popup, choose slot 0, count, INI saved and synced, log line
// appended.
void BM_CountFromTheTray(benchmark::State& state) {
    Program program(state.range(0) != 0);
    HeadlessBackend& backend = program.backend();
    for (auto _ : state) {
        backend.menuChoices.push_back("popPlaudex00");
        backend.pressTray(WM_LBUTTONDOWN);
        // The recorded menus are the test backend's, not the program's, cost.
        state.PauseTiming();
        backend.menus.clear();
        state.ResumeTiming();
    }
    if (!backend.boxes.empty() || !backend.problems.empty()) {
        state.SkipWithError("the count did not run cleanly");
    }
}
BENCHMARK(BM_CountFromTheTray)
    ->Arg(1)
    ->Arg(0)
    ->ArgName("history")
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
