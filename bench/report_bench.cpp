// The history report of a long-used log: one million lines (about 50 MB) of ten
// actions over about three years, made in a temporary folder by this program. The
// baseline reads the same file in the same chunks and only counts its lines, so the
// ratio shows what parsing, tallying and writing the page and the CSV cost on top.
// Then a log of 200,000 distinct names, two lines each: the page must stay small and
// the report under 2 s and 50 MB.
//
// Files go to $PLAUDEX_BENCH_DIR, or the system's temporary folder.

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "base/clock.h"
#include "base/cp932.h"
#include "report/report.h"
#include "report/tally.h"

namespace fs = std::filesystem;

namespace {

constexpr int kLines = 1'000'000;
constexpr int kManyNames = 200'000;

std::string sjis(const std::string& utf8) {
    auto bytes = cp932::encode(utf8);
    if (!bytes) {
        throw std::runtime_error("not CP932: " + utf8);
    }
    return *bytes;
}

struct Fixture {
    fs::path dir;
    std::string log;
    ReportInput input;
    double plainReadSeconds = 0;

    explicit Fixture(bool manyNames = false) {
        const char* base = std::getenv("PLAUDEX_BENCH_DIR");
        std::string pattern =
            (fs::path(base ? base : fs::temp_directory_path().string()) / "plaudex-report-XXXXXX")
                .string();
        if (!mkdtemp(pattern.data())) {
            throw std::runtime_error("cannot create " + pattern);
        }
        dir = pattern;
        log = (dir / "plaudex.log").string();
        if (manyNames) {
            writeManyNames();
        } else {
            write();
        }
    }
    ~Fixture() {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    // Counts, now and then an undo, a goal with its reset, a registration: as the
    // program writes them, ten actions taking turns, about 900 lines a day.
    void write() {
        const char* names[] = {"ランニング", "読書",   "腕立て", "水を飲む", "日記",
                               "早起き",     "英単語", "瞑想",   "片付け",   "散歩"};
        std::vector<std::string> encoded;
        for (const char* name : names) {
            encoded.push_back(sjis(name));
        }
        const std::string reset = sjis("リセットしました。");
        const std::string goal = sjis("目標達成！");
        const int firstDay = dayNumber(2021, 3, 1);
        std::string out;
        int points[10] = {};
        for (int i = 0; i < kLines; ++i) {
            const int action = i % 10;
            const int day = firstDay + i / 900;
            const int second = (i % 900) * 86;
            char stamp[32];
            const CivilDate d = civilDate(day);
            std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d ", d.year, d.month,
                          d.day, second / 3600, second / 60 % 60, second % 60);
            const int old = points[action];
            std::string message;
            if (i % 97 == 0 && old > 0) {
                points[action] = old - 1;
            } else if (old >= 9990) {
                points[action] = 0;
                message = reset;
            } else {
                points[action] = old + 3;
                if (i % 1000 == 999) {
                    message = goal;
                }
            }
            char numbers[32];
            std::snprintf(numbers, sizeof numbers, "%05d => %05d ", old, points[action]);
            out += stamp;
            out += numbers;
            out += "\x81\x75" + encoded[action] + "\x81\x76" + message + "\r\n";
        }
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::write(fd, out.data(), out.size()) != static_cast<ssize_t>(out.size()) ||
            close(fd) != 0) {
            throw std::runtime_error("cannot write " + log);
        }
        input.logFileName = log;
        input.historyOn = true;
        for (int n = 0; n < 10; ++n) {
            input.slots.push_back({encoded[n], goal});
        }
    }

    // Each name counted twice on one day, ten registered ones among them.
    void writeManyNames() {
        const int firstDay = dayNumber(2024, 1, 1);
        std::string out;
        for (int i = 0; i < kManyNames; ++i) {
            const CivilDate d = civilDate(firstDay + i / 2000);
            const std::string name = "name" + std::to_string(i);
            for (int n = 0; n < 2; ++n) {
                char line[96];
                std::snprintf(line, sizeof line,
                              "%04d/%02d/%02d %02d:%02d:%02d %05d => %05d \x81\x75%s\x81\x76\r\n",
                              d.year, d.month, d.day, (i / 100) % 24, i % 60, n, n, n + 1,
                              name.c_str());
                out += line;
            }
            if (i < 10) {
                input.slots.push_back({name, ""});
            }
        }
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::write(fd, out.data(), out.size()) != static_cast<ssize_t>(out.size()) ||
            close(fd) != 0) {
            throw std::runtime_error("cannot write " + log);
        }
        input.logFileName = log;
        input.historyOn = true;
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

Fixture& manyNamesFixture() {
    static Fixture f(true);
    return f;
}

// The high-water mark of this process's memory, from /proc (VmHWM, in kB).
long peakKilobytes() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    long kb = -1;
    char line[256];
    while (status && std::fgets(line, sizeof line, status)) {
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) {
            break;
        }
    }
    if (status) {
        std::fclose(status);
    }
    return kb;
}

// Peak resident memory of one report made by a fresh copy of this program (see main):
// a forked child would start from this process's heap, and the kernel's maxrss carries
// it across exec, so the child reads its own high-water mark.
double childPeakMegabytes(const Fixture& f) {
    std::vector<std::string> args = {"/proc/self/exe", "--one-report", f.input.logFileName};
    for (const KnownAction& slot : f.input.slots) {
        args.push_back(slot.name);
    }
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) {
        return -1;
    }
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    close(out[1]);
    char text[32] = {};
    const ssize_t n = read(out[0], text, sizeof text - 1);
    close(out[0]);
    waitpid(child, nullptr, 0);
    return n > 0 ? std::atol(text) / 1024.0 : -1;
}

// The child's side: one report of the log with these slots, then its peak in kB.
int oneReport(int argc, char** argv) {
    FixedClock clock({2024, 3, 5, 12, 0, 0, 0});
    installClock(&clock);
    ReportInput input;
    input.logFileName = argv[2];
    input.historyOn = true;
    for (int i = 3; i < argc; ++i) {
        input.slots.push_back({argv[i], ""});
    }
    buildReport(input);
    std::printf("%ld\n", peakKilobytes());
    return 0;
}

std::size_t plainRead(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY);
    std::vector<char> chunk(1 << 20);
    std::size_t lines = 0;
    for (ssize_t n; (n = read(fd, chunk.data(), chunk.size())) > 0;) {
        for (ssize_t i = 0; i < n; ++i) {
            lines += chunk[i] == '\n';
        }
    }
    close(fd);
    return lines;
}

void BM_PlainRead(benchmark::State& state) {
    Fixture& f = fixture();
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(plainRead(f.log));
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    f.plainReadSeconds = total / static_cast<double>(state.iterations());
    state.counters["MB"] = static_cast<double>(fs::file_size(f.log)) / 1e6;
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void runReportBenchmark(benchmark::State& state, Fixture& f) {
    FixedClock clock({2024, 3, 5, 12, 0, 0, 0});
    state.counters["child_max_rss_MB"] = childPeakMegabytes(f);
    installClock(&clock);
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(buildReport(f.input));
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    installClock(nullptr);
    const double perRun = total / static_cast<double>(state.iterations());
    if (f.plainReadSeconds > 0) {
        state.counters["x_plain_read"] = perRun / f.plainReadSeconds;
    }
    const ReportFiles files = reportFilesFor(f.log);
    state.counters["page_MB"] = static_cast<double>(fs::file_size(files.html)) / 1e6;
    state.counters["csv_MB"] = static_cast<double>(fs::file_size(files.csv)) / 1e6;
}

void BM_BuildReport(benchmark::State& state) {
    runReportBenchmark(state, fixture());
}
BENCHMARK(BM_BuildReport)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_BuildReportManyNames(benchmark::State& state) {
    runReportBenchmark(state, manyNamesFixture());
}
BENCHMARK(BM_BuildReportManyNames)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "--one-report") {
        return oneReport(argc, argv);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
