// A settings save on a long-used INI file: one batch reads the eighteen settings keys
// and writes the three a start and exit change, then commits. The baseline reads the
// same file into memory and writes the same bytes out the same safe way (temporary
// file, fsync, rename), so the ratio shows what the INI layer itself costs.
//
// Files go to $PLAUDEX_BENCH_DIR, or the system's temporary folder.

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "base/cp932.h"
#include "os/ini_file.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSettings = "plaudex";

const char* const kStringKeys[] = {
    "InstallDateTime", "LastExeDateTime", "LastExitDateTime", "Plaudex00", "Plaudex01",
    "Plaudex02",       "Plaudex03",       "Plaudex04",        "Plaudex05", "Plaudex06",
    "Plaudex07",       "Plaudex08",       "Plaudex09"};
const char* const kIntKeys[] = {"ExeCounter", "AllClickCounter", "AllPointCounter"};
const char* const kBoolKeys[] = {"NowPointHide", "ClickHistory"};

std::string sjis(const std::string& utf8) {
    auto bytes = cp932::encode(utf8);
    if (!bytes) {
        throw std::runtime_error("not CP932: " + utf8);
    }
    return *bytes;
}

// Stale slot sections with Japanese names up to about `size` bytes, then the settings
// section last, so every lookup of it passes all the others.
std::string makeIni(std::size_t size) {
    std::string out;
    const std::string slotName = sjis("毎朝のジョギング");
    const std::string message = sjis("ソース表示ゾーンを達成しました");
    for (int n = 0; out.size() + 700 < size; ++n) {
        out += "[" + slotName + std::to_string(n) + "]\r\n";
        out += "ResistPlaudexDateTime=2006/08/18 09:05:03\r\n";
        out += "GoalMessage=" + message + "\r\n";
        out += "Point=3\r\nGoal=1000\r\nNowPoint=" + std::to_string(n % 997) + "\r\n";
        out += "LastPointUpDateTime=2006/08/19 21:00:00\r\n";
        out += "Cycle=24\r\nCyclePattern=1\r\nEqual=1\r\n";
    }
    out += std::string("[") + kSettings + "]\r\n";
    out += "InstallDateTime=2006/01/01 00:00:00\r\n";
    out += "LastExeDateTime=2006/08/18 09:05:03\r\n";
    out += "LastExitDateTime=2006/08/18 18:00:00\r\n";
    out += "ExeCounter=100\r\nAllClickCounter=2000\r\nAllPointCounter=6000\r\n";
    for (int i = 0; i < 10; ++i) {
        out += "Plaudex0" + std::to_string(i) + "=" + slotName + std::to_string(i) + "\r\n";
    }
    out += "NowPointHide=1\r\nClickHistory=0\r\n";
    return out;
}

fs::path benchDir() {
    const char* env = std::getenv("PLAUDEX_BENCH_DIR");
    return env != nullptr && *env != '\0' ? fs::path(env) : fs::temp_directory_path();
}

// One file per size, made once per run.
fs::path fileFor(std::size_t size) {
    static std::map<std::size_t, fs::path> files;
    auto it = files.find(size);
    if (it == files.end()) {
        const fs::path p = benchDir() / ("plaudex-bench-" + std::to_string(size) + ".ini");
        std::ofstream(p, std::ios::binary | std::ios::trunc) << makeIni(size);
        it = files.emplace(size, p).first;
    }
    return it->second;
}

void BM_IniBatch(benchmark::State& state) {
    const fs::path file = fileFor(static_cast<std::size_t>(state.range(0)));
    std::int32_t counter = 100;
    for (auto _ : state) {
        IniBatch ini(file.string());
        for (const char* key : kStringKeys) {
            benchmark::DoNotOptimize(ini.ReadString(kSettings, key, ""));
        }
        for (const char* key : kIntKeys) {
            benchmark::DoNotOptimize(ini.ReadInteger(kSettings, key, 0));
        }
        for (const char* key : kBoolKeys) {
            benchmark::DoNotOptimize(ReadBoolAsInt(ini, kSettings, key, false));
        }
        ++counter;
        WriteStringIfChanged(ini, kSettings, "LastExeDateTime",
                             counter % 2 ? "2006/08/18 09:05:03" : "2006/08/19 09:05:03");
        WriteStringIfChanged(ini, kSettings, "LastExitDateTime",
                             counter % 2 ? "2006/08/18 18:00:00" : "2006/08/19 18:00:00");
        WriteIntegerIfChanged(ini, kSettings, "ExeCounter", counter);
        ini.UpdateFile();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_PlainReadWrite(benchmark::State& state) {
    const fs::path file = fileFor(static_cast<std::size_t>(state.range(0)));
    const std::string temp = file.string() + ".plain.tmp";
    for (auto _ : state) {
        const int in = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        const auto size = static_cast<std::size_t>(lseek(in, 0, SEEK_END));
        lseek(in, 0, SEEK_SET);
        std::string bytes(size, '\0');
        std::size_t got = 0;
        while (got < size) {
            const ssize_t n = read(in, bytes.data() + got, size - got);
            if (n <= 0) {
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        close(in);
        const int out = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        std::size_t put = 0;
        while (put < got) {
            const ssize_t n = write(out, bytes.data() + put, got - put);
            if (n <= 0) {
                break;
            }
            put += static_cast<std::size_t>(n);
        }
        fsync(out);
        close(out);
        if (rename(temp.c_str(), file.c_str()) != 0 || put != size) {
            state.SkipWithError("plain write failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void sizes(benchmark::internal::Benchmark* b) {
    for (std::int64_t size : {1 << 10, 100 << 10, 1 << 20, 10 << 20}) {
        b->Arg(size);
    }
    // Wall time: the fsync waits are what a user waits for too.
    b->Unit(benchmark::kMicrosecond)->UseRealTime();
}

// The whole text of a 10 MB file through the codec in one call each way, so the
// figure is the conversion itself and not the INI layer around it.
void BM_Cp932Decode(benchmark::State& state) {
    const std::string bytes = makeIni(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(cp932::decode(bytes));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

void BM_Cp932Encode(benchmark::State& state) {
    const std::string text = cp932::decode(makeIni(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) {
        benchmark::DoNotOptimize(cp932::encode(text));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

BENCHMARK(BM_PlainReadWrite)->Apply(sizes);
BENCHMARK(BM_IniBatch)->Apply(sizes);
BENCHMARK(BM_Cp932Decode)->Arg(10 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cp932Encode)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
