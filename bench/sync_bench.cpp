// What the journal adds to a count: one durable append of its event, beside the durable
// atomic replace of the INI that every count already makes, in the same folder.

#include <benchmark/benchmark.h>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "os/file_io.h"
#include "service/journal.h"

namespace {

// A folder of its own under the system's temporary folder, like a synced folder.
struct Folder {
    std::string path;
    Folder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "plaudex-bench-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~Folder() { std::filesystem::remove_all(path); }
};

// The INI of ten registered actions, about 2 KB.
std::string tenActions() {
    std::string ini =
        "[plaudex]\r\nExeCounter=12\r\nAllClickCounter=345\r\nAllPointCounter=678\r\n";
    for (int i = 0; i < 10; ++i) {
        ini += "Plaudex0" + std::to_string(i) + "=Action " + std::to_string(i) + "\r\n";
    }
    for (int i = 0; i < 10; ++i) {
        ini += "[Action " + std::to_string(i) +
               "]\r\nResistPlaudexDateTime=2026/12/01 09:00:00\r\nGoalMessage=Well done\r\n"
               "Point=1\r\nGoal=100\r\nNowPoint=42\r\nLastPointUpDateTime=2026/12/14 10:15:00\r\n"
               "Cycle=24\r\nCyclePattern=1\r\nEqual=1\r\n";
    }
    return ini;
}

JournalEvent aCount() {
    JournalEvent event;
    event.time = "2026-12-14T10:15:00+09:00";
    event.section = "Action 3";
    event.nowPoint = 1;
    event.allClickCounter = 1;
    event.allPointCounter = 1;
    event.stampBefore = "2026/12/13 10:15:00";
    event.stampAfter = "2026/12/14 10:15:00";
    return event;
}

// The floor of a count that is on the disk when it returns.
void BM_DurableReplaceOfTheIni(benchmark::State& state) {
    Folder folder;
    const std::string ini = folder.path + "/plaudex.ini";
    const std::string bytes = tenActions();
    for (auto _ : state) {
        ReplaceFileAtomically(ini, {bytes});
    }
}
BENCHMARK(BM_DurableReplaceOfTheIni)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// One event appended and synced, in a journal that holds `range(0)` bytes already (the
// reading of its tail to number the event included).
void BM_JournalAppend(benchmark::State& state) {
    Folder folder;
    Journal journal(folder.path + "/plaudex.journal", "0a1b2c3d4e5f6071");
    const JournalEvent event = aCount();
    while (std::filesystem::exists(journal.path()) ? std::filesystem::file_size(journal.path()) <
                                                         static_cast<std::uintmax_t>(state.range(0))
                                                   : state.range(0) > 0) {
        journal.append({event}, 0);
    }
    for (auto _ : state) {
        journal.append({event}, 0);
    }
}
BENCHMARK(BM_JournalAppend)
    ->Arg(0)
    ->Arg(100 * 1024)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Both, as a count with its journal will make them.
void BM_JournalAppendThenReplace(benchmark::State& state) {
    Folder folder;
    const std::string ini = folder.path + "/plaudex.ini";
    const std::string bytes = tenActions();
    Journal journal(folder.path + "/plaudex.journal", "0a1b2c3d4e5f6071");
    const JournalEvent event = aCount();
    for (auto _ : state) {
        journal.append({event}, 0);
        ReplaceFileAtomically(ini, {bytes});
    }
}
BENCHMARK(BM_JournalAppendThenReplace)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
