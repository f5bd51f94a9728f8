#include "service/ini_store.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>

#include "model/settings.h"
#include "os/exe_path.h"
#include "os/file_io.h"
#include "os/ini_file.h"
#include "support/test_files.h"

#ifdef _WIN32
#include <process.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

const char* const kFile = "[plaudex]\r\nPlaudex00=Walk\r\n[Walk]\r\nPoint=1\r\nCycle=0\r\n";

// The helper program built beside this test.
std::string writerProgram() {
    const std::filesystem::path self(ExecutablePath());
    return (self.parent_path() / ("store_writer" + self.extension().string())).string();
}

// Starts the helper on `ini` for `counts` commits; returns something to wait for.
std::intptr_t startWriter(const std::string& ini, int counts) {
    const std::string program = writerProgram();
    const std::string n = std::to_string(counts);
#ifdef _WIN32
    return _spawnl(_P_NOWAIT, program.c_str(), program.c_str(), ini.c_str(), n.c_str(), nullptr);
#else
    const pid_t pid = fork();
    if (pid == 0) {
        execl(program.c_str(), program.c_str(), ini.c_str(), n.c_str(), nullptr);
        _exit(127);
    }
    return pid;
#endif
}

int waitFor(std::intptr_t writer) {
#ifdef _WIN32
    int status = -1;
    _cwait(&status, writer, 0);
    return status;
#else
    int status = 0;
    waitpid(static_cast<pid_t>(writer), &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

std::string outsideBytes;
std::string outsidePath;
// A writer that takes no lock (a sync tool) replaces the file at the worst moment:
// after our temporary file is written, before it is renamed.
void replaceOnce(const std::string&) {
    if (outsideBytes.empty()) {
        return;
    }
    writeBytes(outsidePath + ".sync", outsideBytes);
    std::filesystem::rename(outsidePath + ".sync", outsidePath);
    outsideBytes.clear();
}

}  // namespace

namespace {

// One process's store on the file, counting slot 0 as a menu count does.
struct Process {
    Settings settings;
    RewardSlots slots;
    IniStore store;
    explicit Process(const std::string& ini) : store(settings, slots, ini, "plaudex") {
        store.Load();
    }
    void count(const std::string& stamp) {
        store.Commit([&] {
            settings.allClickCount = settings.allClickCount + 1;
            settings.allPointCount = settings.allPointCount + slots[0].pointsPerCount;
            slots[0].points += slots[0].pointsPerCount;
            slots[0].lastCountAt = stamp;
        });
    }
};

// Makes `step` fail with EIO the next time it comes, once.
void failOnce(FileStep failing) {
    InjectFileFaultsForTesting([failing, done = false](FileStep step, const std::string&) mutable {
        if (step != failing || done) {
            return FileFault{};
        }
        done = true;
        return FileFault{std::make_error_code(std::errc::io_error), std::nullopt};
    });
}

}  // namespace

// Rare paths that once doubled, lost or invented values: each row tells a short story on
// one file and says what the file holds at its end.
TEST(IniStoreTest, ARarePathNeitherDoublesNorLosesACount) {
    const char* const early = "2006/08/18 09:00:00";
    const char* const late = "2006/08/18 10:00:00";
    const struct Case {
        const char* what;
        bool fileFirst;
        std::function<void(const std::string& ini)> story;
        // What the file holds then; NowPoint -1: there is no file.
        int nowPoint;
        int clicks;
        int points;
        std::string stamp;
    } cases[] = {
        {"a command that changes nothing leaves no file where there was none", false,
         [](const std::string& ini) {
             Process p(ini);
             p.store.Commit([] {});
         },
         -1, 0, 0, ""},
        {"the folder cannot be synced after the rename: the count is made, once", true,
         [&](const std::string& ini) {
             Process p(ini);
             failOnce(FileStep::AfterReplace);
             testing::internal::CaptureStderr();
             EXPECT_NO_THROW(p.count(early));
             // Said, naming the file, though the save stands.
             EXPECT_NE(testing::internal::GetCapturedStderr().find("plaudex.ini"),
                       std::string::npos);
             EXPECT_FALSE(p.store.Refresh()) << "its own file taken for an outside edit";
             p.count(late);
         },
         10, 2, 10, late},
        {"a failed save, then another process's later count, then the next save", true,
         [&](const std::string& ini) {
             Process menu(ini);
             failOnce(FileStep::SyncTemporary);
             EXPECT_THROW(menu.count(early), IniWriteError);
             Process(ini).count(late);
             menu.store.Commit();
         },
         10, 2, 10, late},
        {"a failed save, then a count elsewhere by a clock behind, then the next save", true,
         [&](const std::string& ini) {
             Process menu(ini);
             failOnce(FileStep::SyncTemporary);
             EXPECT_THROW(menu.count(late), IniWriteError);
             Process(ini).count(early);
             menu.store.Commit();
         },
         10, 2, 10, late},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string ini = dir.file("plaudex.ini");
        if (c.fileFirst) {
            writeBytes(ini, "[plaudex]\r\nPlaudex00=Walk\r\n[Walk]\r\nPoint=5\r\nCycle=0\r\n");
        }
        c.story(ini);
        InjectFileFaultsForTesting(nullptr);
        if (c.nowPoint < 0) {
            EXPECT_FALSE(fileExists(ini));
            continue;
        }
        IniBatch file(ini);
        EXPECT_EQ(file.ReadInteger("Walk", "NowPoint", -1), c.nowPoint);
        EXPECT_EQ(file.ReadInteger("plaudex", "AllClickCounter", -1), c.clicks);
        EXPECT_EQ(file.ReadInteger("plaudex", "AllPointCounter", -1), c.points);
        EXPECT_EQ(file.ReadString("Walk", "LastPointUpDateTime", ""), c.stamp);
    }
}

TEST(IniStoreTest, TwoProcessesCountingIntoOneFileLoseNoCount) {
    TempDir dir;
    const std::string ini = dir.file("plaudex.ini");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        writeBytes(ini, kFile);
        const std::intptr_t a = startWriter(ini, 100);
        const std::intptr_t b = startWriter(ini, 100);
        ASSERT_EQ(waitFor(a), 0);
        ASSERT_EQ(waitFor(b), 0);
        IniBatch file(ini);
        EXPECT_EQ(file.ReadInteger("Walk", "NowPoint", -1), 200);
        EXPECT_EQ(file.ReadInteger("plaudex", "AllClickCounter", -1), 200);
    }
}

TEST(IniStoreTest, AReplaceJustBeforeTheRenameIsReadAgainAndKept) {
    TempDir dir;
    const std::string ini = dir.file("plaudex.ini");
    writeBytes(ini, kFile);
    Settings settings;
    RewardSlots slots;
    IniStore store(settings, slots, ini, "plaudex");
    store.Load();
    outsidePath = ini;
    outsideBytes = std::string(kFile) + "NowPoint=10\r\n[Laptop]\r\nx=1\r\n";
    int runs = 0;
    g_iniCommitHookForTesting = replaceOnce;
    store.Commit([&] {
        ++runs;
        slots[0].points += 1;
    });
    g_iniCommitHookForTesting = nullptr;
    // Once on the bytes first read, once more on the sync tool's.
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(slots[0].points, 11);
    EXPECT_NE(readBytes(ini).find("NowPoint=11\r\n[Laptop]\r\nx=1\r\n"), std::string::npos)
        << readBytes(ini);
}

TEST(IniStoreTest, NothingChangedMeansNoWriteAndNoReRead) {
    TempDir dir;
    const std::string ini = dir.file("plaudex.ini");
    writeBytes(ini, kFile);
    Settings settings;
    RewardSlots slots;
    IniStore store(settings, slots, ini, "plaudex");
    store.Load();
    EXPECT_FALSE(store.Refresh());
    const FileIdentity before = IdentifyFile(ini);
    store.Commit();
    EXPECT_EQ(IdentifyFile(ini), before);
    // Our own write is no outside change.
    store.Commit([&] { slots[0].points = 4; });
    EXPECT_FALSE(store.Refresh());
    EXPECT_EQ(slots[0].points, 4);
}

TEST(IniStoreTest, AFailedCommitOwesItsChangesOnTopOfLaterOutsideEdits) {
    TempDir dir;
    const std::string ini = dir.file("plaudex.ini");
    writeBytes(ini, std::string(kFile) + "NowPoint=5\r\n");
    Settings settings;
    RewardSlots slots;
    IniStore store(settings, slots, ini, "plaudex");
    store.Load();
    g_iniCommitHookForTesting = [](const std::string&) { throw std::runtime_error("disk full"); };
    EXPECT_THROW(store.Commit([&] {
        settings.allClickCount = settings.allClickCount + 1;
        slots[0].points += 1;
    }),
                 IniWriteError);
    g_iniCommitHookForTesting = nullptr;
    EXPECT_EQ(slots[0].points, 6);
    // Meanwhile another machine counted too and renamed the goal.
    writeBytes(ini + ".sync",
               "[plaudex]\r\nPlaudex00=Walk\r\nAllClickCounter=7\r\n"
               "[Walk]\r\nPoint=1\r\nCycle=0\r\nNowPoint=5\r\nGoal=9\r\n");
    std::filesystem::rename(ini + ".sync", ini);
    store.Commit();
    IniBatch file(ini);
    EXPECT_EQ(file.ReadInteger("Walk", "NowPoint", -1), 6);
    EXPECT_EQ(file.ReadInteger("Walk", "Goal", -1), 9);
    // Counters add up: 7 from the other machine, 1 owed here.
    EXPECT_EQ(file.ReadInteger("plaudex", "AllClickCounter", -1), 8);
}

// Each key of the state is matched with the one last written where the actions stand in
// the same places, and looked for where they do not.
TEST(IniStoreTest, KeysAreMatchedWhenActionsComeGoOrShareASection) {
    TempDir dir;
    const std::string ini = dir.file("plaudex.ini");
    writeBytes(ini,
               "[plaudex]\r\nPlaudex00=Walk\r\nPlaudex01=Run\r\n"
               "[Walk]\r\nPoint=1\r\nNowPoint=2\r\n[Run]\r\nPoint=1\r\nNowPoint=3\r\n");
    Settings settings;
    RewardSlots slots;
    IniStore store(settings, slots, ini, "plaudex");
    store.Load();
    // Walk leaves the table: Run's keys now stand where Walk's stood, and Run's new
    // points are what Walk's were.
    store.Commit([&] {
        slots[0] = RewardSlot{};
        settings.actionNames[0].clear();
        slots[1].points = 2;
    });
    IniBatch afterLeaving(ini);
    EXPECT_EQ(afterLeaving.ReadInteger("Run", "NowPoint", -1), 2);
    EXPECT_EQ(afterLeaving.ReadInteger("Walk", "NowPoint", -1), 2);
    // Walk's section is left as it was: only changed keys are written.
    EXPECT_EQ(afterLeaving.ReadInteger("Walk", "Goal", -1), -1);

    // A second action of the same section (the file folds letters): one record, the
    // later one's values.
    store.Commit([&] {
        settings.actionNames[0] = "RUN";
        slots[0] = slots[1];
        slots[0].name = "RUN";
        slots[1].points = 7;
    });
    IniBatch shared(ini);
    EXPECT_EQ(shared.ReadInteger("Run", "NowPoint", -1), 7);
    EXPECT_EQ(shared.ReadString("plaudex", "Plaudex00", ""), "RUN");
}
