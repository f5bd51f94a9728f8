#include <filesystem>
#include <gtest/gtest.h>
#include <system_error>
#include <thread>
#include <vector>

#include "base/wide_text.h"
#include "os/file_io.h"
#include "support/test_files.h"

// After the project's headers, as everywhere.
#include <windows.h>

namespace {

// A child process, held suspended until the test ends it.
class Child {
public:
    Child() {
        wchar_t command[] = L"cmd.exe /c exit 0";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (!CreateProcessW(nullptr, command, nullptr, nullptr, FALSE,
                            CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                            &m_process)) {
            ADD_FAILURE() << lastErrorMessage("CreateProcessW");
        }
    }
    ~Child() {
        end();
        CloseHandle(m_process.hThread);
        CloseHandle(m_process.hProcess);
    }
    DWORD pid() const { return m_process.dwProcessId; }
    void end() {
        TerminateProcess(m_process.hProcess, 0);
        WaitForSingleObject(m_process.hProcess, INFINITE);
    }

private:
    PROCESS_INFORMATION m_process{};
};

}  // namespace

// The C runtime's text mode would turn LF into CR LF, CR LF into CR CR LF and stop
// reading at 0x1A; the files are bytes.
TEST(FileIoWin32Test, BytesGoInAndComeOutUnchangedInAFolderNamedInJapanese) {
    TempDir dir;
    const std::string folder = dir.path() + "\\カウンタ記録";
    std::filesystem::create_directory(std::filesystem::path(toWide(folder)));
    const std::string ini = folder + "\\plaudex.ini";
    const std::string bytes = std::string(
        "[s]\r\nk=\x83\x5c\n\rv\x1a"
        "after\r\n",
        20);

    ReplaceFileAtomically(
        ini, {std::string_view(bytes).substr(0, 5), std::string_view(bytes).substr(5)});
    const FileContents read = ReadWholeFile(ini);
    EXPECT_TRUE(read.exists);
    EXPECT_TRUE(read.readable);
    EXPECT_EQ(read.bytes, bytes);

    // Replacing an existing file works (rename() would refuse), and leaves no
    // temporary file behind.
    ReplaceFileAtomically(ini, {"[s]\r\n"});
    EXPECT_EQ(readBytes(ini), "[s]\r\n");
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(std::filesystem::path(toWide(folder))),
                      std::filesystem::directory_iterator()),
        1);

    const std::string log = folder + "\\plaudex.log";
    AppendWholeOrNothing(log, "one\r\n");
    AppendWholeOrNothing(log, "two\n\x1a\r\n");
    EXPECT_EQ(readBytes(log), "one\r\ntwo\n\x1a\r\n");

    // The help text's test and the report's reading of the log take the same path.
    EXPECT_TRUE(IsRegularFile(log));
    EXPECT_FALSE(IsRegularFile(folder));
    EXPECT_FALSE(IsRegularFile(folder + "\\none.txt"));
    std::FILE* opened = OpenForReading(log);
    ASSERT_NE(opened, nullptr);
    char first[3] = {};
    EXPECT_EQ(std::fread(first, 1, 3, opened), 3u);
    std::fclose(opened);
    EXPECT_EQ(std::string(first, 3), "one");
}

TEST(FileIoWin32Test, AMissingFileIsNoErrorAndAFolderIsNoFile) {
    TempDir dir;
    const FileContents missing = ReadWholeFile(dir.file("none.ini"));
    EXPECT_FALSE(missing.exists);
    EXPECT_TRUE(missing.readable);
    const FileContents folder = ReadWholeFile(dir.path());
    EXPECT_TRUE(folder.exists);
    EXPECT_FALSE(folder.readable);
    // Why, in Windows' words.
    EXPECT_NE(folder.errorText.find("CreateFileW: "), std::string::npos) << folder.errorText;
    EXPECT_GT(folder.errorText.size(), std::string("CreateFileW: ").size());
    EXPECT_THROW(ReplaceFileAtomically(dir.file("no\\such\\a.ini"), {"x"}), std::system_error);
}

TEST(FileIoWin32Test, AReadOnlyFileIsNotReplaced) {
    TempDir dir;
    const std::string ini = dir.file("ro.ini");
    writeBytes(ini, "[s]\r\n");
    const std::wstring wide = toWide(ini);
    ASSERT_TRUE(SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_THROW(ReplaceFileAtomically(ini, {"changed"}), std::system_error);
    SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(readBytes(ini), "[s]\r\n");
    EXPECT_EQ(std::distance(
                  std::filesystem::directory_iterator(std::filesystem::path(toWide(dir.path()))),
                  std::filesystem::directory_iterator()),
              1);
}

TEST(FileIoWin32Test, StaleTemporariesGoUnlessTheirWriterStillRuns) {
    TempDir dir;
    const std::string ini = dir.file("plaudex.ini");
    writeBytes(ini, "[plaudex]\r\n");
    Child running;
    Child ended;
    ended.end();
    const std::string dead = std::to_string(ended.pid());
    const std::string alive = std::to_string(running.pid());
    const struct {
        std::string name;
        bool stays;
    } cases[] = {
        {".plaudex.ini." + dead + "-3.tmp", false},
        {".plaudex.ini." + alive + "-1.tmp", true},  // its writer may still be at work
        {".other.ini." + dead + "-1.tmp", true},     // another file's
        {".plaudex.ini.notes.tmp", true},            // not a name we make
    };
    for (const auto& c : cases) {
        writeBytes(dir.file(c.name), "partial");
    }
    RemoveStaleTemporaries(ini);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fileExists(dir.file(c.name)), c.stays);
    }
    EXPECT_EQ(readBytes(ini), "[plaudex]\r\n");
}

// An editor or a sync tool that writes the INI in place holds it meanwhile, so our
// replace is retried; when it lets go, the file is theirs and ours must not undo it.
TEST(FileIoWin32Test, AReplaceWaitingForAWriterInPlaceGivesWayToWhatItWrote) {
    TempDir dir;
    const std::string ini = dir.file("plaudex.ini");
    writeBytes(ini, "[Run]\r\nNowPoint=5\r\n");
    const FileIdentity read = IdentifyFile(ini);
    HANDLE editor = CreateFileW(toWide(ini).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(editor, INVALID_HANDLE_VALUE) << lastErrorMessage("CreateFileW");
    const std::string edited = "[Run]\r\nNowPoint=50\r\n";
    // Long after the replace first found the file held, well within its retries; it
    // lets go a while after writing, as an editor does.
    std::thread editing([&] {
        Sleep(300);
        DWORD written = 0;
        WriteFile(editor, edited.data(), static_cast<DWORD>(edited.size()), &written, nullptr);
        Sleep(100);
        CloseHandle(editor);
    });
    EXPECT_THROW(
        ReplaceFileAtomically(ini, {"[Run]\r\nNowPoint=10\r\n"}, LinkRule::FollowOwned, &read),
        FileChangedMeanwhile);
    editing.join();
    EXPECT_EQ(readBytes(ini), edited);
    EXPECT_EQ(std::distance(
                  std::filesystem::directory_iterator(std::filesystem::path(toWide(dir.path()))),
                  std::filesystem::directory_iterator()),
              1);
}

// A failed append takes off only what it wrote itself: a line another process appended
// meanwhile stays whole, and when that line came after our part, our part stays too.
TEST(FileIoWin32Test, AFailedAppendCutsOffOnlyItsOwnBytes) {
    const std::string old = "2006/08/18 09:00:00 00000 => 00005 「Run」\r\n";
    const std::string line = "2006/08/18 09:05:03 00005 => 00010 「Run」\r\n";
    const std::string other = "2006/08/18 09:05:04 00001 => 00002 「Walk」\r\n";
    // What each write of the append meets, in turn: `before` runs first (another process
    // appending), then the write takes `take` bytes, or fails when `take` is -1.
    struct Step {
        std::string before;
        int take;
    };
    const struct {
        const char* what;
        std::vector<Step> steps;
        std::string left;
    } cases[] = {
        {"the disk is full at once", {{"", -1}}, old},
        {"full part way", {{"", 7}, {"", -1}}, old},
        {"another line came before the write", {{other, -1}}, old + other},
        {"another line came before the write, full part way", {{other, 7}, {"", -1}}, old + other},
        {"another line came after our part",
         {{"", 7}, {other, -1}},
         old + line.substr(0, 7) + other},
    };
    TempDir dir;
    const std::string log = dir.file("plaudex.log");
    std::vector<Step> steps;
    InjectFileFaultsForTesting([&](FileStep step, const std::string& path) {
        EXPECT_EQ(step, FileStep::Append);
        EXPECT_EQ(path, log);
        FileFault fault;
        if (steps.empty()) {
            ADD_FAILURE() << "one write too many";
            return fault;
        }
        const Step next = steps.front();
        steps.erase(steps.begin());
        if (!next.before.empty()) {
            HANDLE other = CreateFileW(toWide(log).c_str(), FILE_APPEND_DATA,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
            DWORD written = 0;
            WriteFile(other, next.before.data(), static_cast<DWORD>(next.before.size()), &written,
                      nullptr);
            CloseHandle(other);
        }
        if (next.take < 0) {
            fault.error = std::error_code(ERROR_DISK_FULL, std::system_category());
        } else {
            fault.shortWrite = static_cast<std::size_t>(next.take);
        }
        return fault;
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(log, old);
        steps = c.steps;
        EXPECT_THROW(AppendWholeOrNothing(log, line), std::system_error);
        EXPECT_TRUE(steps.empty());
        EXPECT_EQ(readBytes(log), c.left);
    }
    InjectFileFaultsForTesting({});
    AppendWholeOrNothing(log, line);
    EXPECT_EQ(readBytes(log), old + line.substr(0, 7) + other + line);
}
