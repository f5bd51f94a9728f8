// What a user feels of the program itself: rebuilding the menus before a popup (with
// the look at the INI file's identity that comes first), and a whole count from
// choosing the item to its save (under the commit lock, the file read again, synced to
// the disk) and the history line. Beside them, in the same run, the yardsticks: one
// stat of the INI file, one raw write + fsync + rename of the same bytes, and the floor of
// a count: the same made durable by a sync of the folder. The files live in the current
// folder, not /tmp, which is often a RAM disk where a sync costs nothing. In a folder a sync
// tool shares, a count also appends its event to this machine's journal, durably.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "backends/headless/headless_backend.h"
#include "base/clock.h"
#include "base/date_time.h"
#include "model/settings.h"
#include "model/slots.h"
#include "os/app_files.h"
#include "os/exe_path.h"
#include "service/backups.h"
#include "ui/tray_program.h"
#include "widgets/application.h"

namespace {

// A started program with ten registered slots in a temporary folder.
class Program {
public:
    // `shared`: the folder carries a sync tool's marker, so every count also appends its
    // event to this machine's journal.
    explicit Program(bool history, bool shared = false) {
        std::string pattern = (std::filesystem::current_path() / "plaudex-bench-XXXXXX").string();
        m_dir = mkdtemp(pattern.data());
        SetExecutablePathForTesting(m_dir + "/plaudex");
        // The machine's name is kept here, not in the user's own state folder.
        setenv("XDG_STATE_HOME", (m_dir + "/state").c_str(), 1);
        if (shared) {
            std::ofstream(m_dir + "/.stfolder").close();
        }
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
        m_app = std::make_unique<Application>(m_backend);
        m_program = std::make_unique<TrayProgram>(*m_app, CurrentAppFiles());
        m_program->start();
    }
    ~Program() {
        m_program.reset();
        m_app.reset();
        installClock(nullptr);
        SetExecutablePathForTesting("");
        unsetenv("XDG_STATE_HOME");
        std::filesystem::remove_all(m_dir);
    }
    TrayProgram& program() { return *m_program; }
    FixedClock& clock() { return m_clock; }
    const std::string& folder() const { return m_dir; }
    std::string iniPath() const { return m_dir + "/plaudex.ini"; }
    HeadlessBackend& backend() { return m_backend; }

private:
    std::string m_dir;
    FixedClock m_clock{{2006, 8, 18, 12, 0, 0, 0}};
    HeadlessBackend m_backend;
    std::unique_ptr<Application> m_app;
    std::unique_ptr<TrayProgram> m_program;
};

void BM_RefreshMenus(benchmark::State& state) {
    Program program(false);
    for (auto _ : state) {
        program.program().menus().refresh(program.program().session());
    }
}
BENCHMARK(BM_RefreshMenus)->Unit(benchmark::kMicrosecond);

// What every popup runs when nothing changed outside: the identity check, then the
// refresh.
void BM_PopupWithIdentityCheck(benchmark::State& state) {
    Program program(false);
    for (auto _ : state) {
        program.program().controller().onMenuPopup();
    }
    if (program.program().session().actions()[0].name != "action0") {
        state.SkipWithError("the menus lost their slots");
    }
}
BENCHMARK(BM_PopupWithIdentityCheck)->Unit(benchmark::kMicrosecond);

// Yardstick: one stat of the INI file.
void BM_StatOfTheIni(benchmark::State& state) {
    Program program(false);
    const std::string ini = program.iniPath();
    struct stat st {};
    for (auto _ : state) {
        benchmark::DoNotOptimize(stat(ini.c_str(), &st));
    }
}
BENCHMARK(BM_StatOfTheIni)->Unit(benchmark::kMicrosecond);

// Yardstick: the INI file's bytes written the plainest safe way, in the same folder:
// a temporary file, write, fsync, close, rename, no folder sync.
void BM_RawWriteFsyncRename(benchmark::State& state) {
    Program program(false);
    const std::string ini = program.iniPath();
    std::ifstream in(ini, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string temp = ini + ".raw";
    for (auto _ : state) {
        const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
            fsync(fd) != 0 || close(fd) != 0 || std::rename(temp.c_str(), ini.c_str()) != 0) {
            state.SkipWithError("raw write failed");
            break;
        }
    }
}
BENCHMARK(BM_RawWriteFsyncRename)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The honest floor of a count that is on the disk when it returns: one durable atomic
// replace of the INI file's bytes (write, fsync, rename, fsync of the folder, so the rename
// itself survives a power cut). A count cannot cost less; the ratio of BM_CountFromTheTray to
// this is what the program adds.
void BM_DurableAtomicReplace(benchmark::State& state) {
    Program program(false);
    const std::string ini = program.iniPath();
    std::ifstream in(ini, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string temp = ini + ".raw";
    const std::string folder = std::filesystem::path(ini).parent_path().string();
    for (auto _ : state) {
        const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const bool written =
            fd >= 0 &&
            write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
            fsync(fd) == 0;
        if (fd >= 0) {
            close(fd);
        }
        const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool replaced =
            written && std::rename(temp.c_str(), ini.c_str()) == 0 && dir >= 0 && fsync(dir) == 0;
        if (dir >= 0) {
            close(dir);
        }
        if (!replaced) {
            state.SkipWithError("the durable replace failed");
            break;
        }
    }
}
BENCHMARK(BM_DurableAtomicReplace)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Left press, refresh, popup, choose slot 0, count, INI saved and synced, log line
// appended.
void BM_CountFromTheTray(benchmark::State& state) {
    Program program(state.range(0) != 0);
    HeadlessBackend& backend = program.backend();
    for (auto _ : state) {
        backend.menuChoices.push_back("countItem0");
        backend.pressTray(TrayPress::Left);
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

// The same count in a folder a sync tool shares: the event appended durably to this
// machine's journal under the commit lock before the INI's replace, and the `Merged=` key
// written with it. Goal: within 2x BM_DurableAtomicReplace, with the history line.
void BM_CountWithJournal(benchmark::State& state) {
    Program program(true, true);
    HeadlessBackend& backend = program.backend();
    for (auto _ : state) {
        backend.menuChoices.push_back("countItem0");
        backend.pressTray(TrayPress::Left);
        state.PauseTiming();
        backend.menus.clear();
        state.ResumeTiming();
    }
    const std::string journal = program.folder() + "/plaudex.journal";
    if (!backend.boxes.empty() || !backend.problems.empty() ||
        !std::filesystem::is_directory(journal) || std::filesystem::is_empty(journal)) {
        state.SkipWithError("the count did not run cleanly, or kept no journal");
    }
}
BENCHMARK(BM_CountWithJournal)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A count that is the first save of its day: its commit also takes the INI's bytes as
// it found them and the log's of that moment, and once the count is saved the copies are
// made and rotated (7 days, 8 weeks) on a thread of their own. Each round is the next day;
// between rounds, while the timing pauses, the backup is waited for and the file system
// writes out what it made (its journal does so within seconds by itself), as a person's
// next count comes far later than either takes. Goal: within the count benchmarks' goal,
// 2x BM_DurableAtomicReplace.
void BM_FirstCountOfTheDay(benchmark::State& state) {
    const bool shared = state.range(0) != 0;
    Program program(true, shared);
    HeadlessBackend& backend = program.backend();
    for (auto _ : state) {
        state.PauseTiming();
        program.program().session().backups().list();
        const int folder = open(program.folder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            syncfs(folder);
            close(folder);
        }
        program.clock().advance(MSecsPerDay);
        backend.menus.clear();
        state.ResumeTiming();
        backend.menuChoices.push_back("countItem0");
        backend.pressTray(TrayPress::Left);
    }
    program.program().session().backups().list();
    const std::filesystem::path backups = program.folder() + "/state/plaudex/backups";
    std::size_t made = 0;
    for (const auto& folder : std::filesystem::directory_iterator(backups)) {
        made += static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                       std::filesystem::directory_iterator()));
    }
    // Seven days and eight weeks, each INI with its log's copy, once the rounds fill them.
    if (!backend.boxes.empty() || !backend.problems.empty() || made == 0 || made > 2 * 15) {
        state.SkipWithError("the count did not run cleanly, or the backups did not rotate");
    }
}
BENCHMARK(BM_FirstCountOfTheDay)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("shared")
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The work the day's first count leaves to that thread, for the record: both copies made
// and the rotation run, day after day, with the log a year of counting makes (~1 MB).
void BM_DayBackupItself(benchmark::State& state) {
    Program program(true);
    const std::string log = program.folder() + "/plaudex.log";
    {
        std::ofstream out(log, std::ios::binary);
        for (int i = 0; i < 18000; ++i) {
            out << "2006/08/18 12:00:00 00001 => 00002 \x81\x75"
                   "action0\x81\x76\r\n";
        }
    }
    BackupFolder& backups = program.program().session().backups();
    std::ifstream in(program.iniPath(), std::ios::binary);
    const std::string ini((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LocalTime day{2007, 1, 1, 9, 0, 0, 0};
    std::int64_t at = LocalTimeToMSecs(day);
    for (auto _ : state) {
        at += MSecsPerDay;
        day = MSecsToLocalTime(at);
        if (backups.backUp(backups.snapshot(ini), day, 0)) {
            state.SkipWithError("the backup failed");
            break;
        }
    }
}
BENCHMARK(BM_DayBackupItself)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
