#include "backends/win32/standard_text.h"

// After the program's headers: windows.h defines macros that would rewrite their names.
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <string>
#include <string_view>

#include "backends/win32/win32_handles.h"

// The command line's text as a console and a script receive it.
namespace {

// 忙 (E5 BF 99) cut after its second byte: a stream that wrote what it had at each
// insertion would hand the console half a character.
void printLines(std::ostream& out) {
    out << "散歩: 0 => 5 / 100\n";
    out << std::string_view("plaudex: \xE5\xBF", 11);
    out << "\x99しい\n";
}

std::wstring consoleRow(HANDLE screen, short row) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(screen, &info)) {
        return L"(no screen buffer info)";
    }
    std::wstring cells(static_cast<std::size_t>(info.dwSize.X), L' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(screen, cells.data(), static_cast<DWORD>(cells.size()), {0, row},
                                &read);
    cells.resize(read);
    cells.erase(cells.find_last_not_of(L' ') + 1);
    return cells;
}

std::string readAll(HANDLE pipe) {
    std::string bytes;
    char chunk[256];
    DWORD read = 0;
    while (ReadFile(pipe, chunk, sizeof chunk, &read, nullptr) && read > 0) {
        bytes.append(chunk, read);
    }
    return bytes;
}

}  // namespace

// The console's code page is the user's window's, not ours: whatever it is, the names show
// as characters (through the wide call; UTF-8 bytes would show as "æ•£æ­©" under 437) and
// the code page is the same afterwards.
TEST(StandardTextWin32, AConsoleShowsTheCharactersAndKeepsItsCodePage) {
    // Run with pipes, Wine leaves us a stand-in that answers no console call and refuses
    // AllocConsole: we leave it for a console of our own (which needs the display).
    if (GetConsoleOutputCP() == 0) {
        FreeConsole();
        ASSERT_TRUE(AllocConsole()) << lastErrorMessage("AllocConsole");
    }
    const UINT userCodePage = GetConsoleOutputCP();
    for (const UINT codePage : {437u, 932u, 1252u}) {
        SCOPED_TRACE(codePage);
        ASSERT_TRUE(SetConsoleOutputCP(codePage));
        // A screen buffer of the test's own, read back from its first rows.
        const win32::UniqueHandle screen(CreateConsoleScreenBuffer(
            GENERIC_READ | GENERIC_WRITE, 0, nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr));
        ASSERT_NE(screen.get(), INVALID_HANDLE_VALUE)
            << lastErrorMessage("CreateConsoleScreenBuffer");
        {
            StandardTextStream out(screen.get());
            printLines(out);
            EXPECT_TRUE(out.good());
        }
        EXPECT_EQ(consoleRow(screen.get(), 0), L"散歩: 0 => 5 / 100");
        EXPECT_EQ(consoleRow(screen.get(), 1), L"plaudex: 忙しい");
        EXPECT_EQ(GetConsoleOutputCP(), codePage);
    }
    SetConsoleOutputCP(userCodePage);
}

// plaudex.com running the tray program from a console: its diagnostics, written with
// fprintf, reach a console of another code page as characters, and standard error is the
// console again afterwards.
TEST(StandardTextWin32, TheTraysDiagnosticsReachTheConsoleAsCharacters) {
    if (GetConsoleOutputCP() == 0) {
        FreeConsole();
        ASSERT_TRUE(AllocConsole()) << lastErrorMessage("AllocConsole");
    }
    const UINT userCodePage = GetConsoleOutputCP();
    ASSERT_TRUE(SetConsoleOutputCP(437));
    const win32::UniqueHandle screen(CreateConsoleScreenBuffer(
        GENERIC_READ | GENERIC_WRITE, 0, nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr));
    ASSERT_NE(screen.get(), INVALID_HANDLE_VALUE) << lastErrorMessage("CreateConsoleScreenBuffer");
    // As a console program's runtime has it: descriptor 2 wraps the standard handle, which
    // is the console.
    HANDLE screenForRuntime = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), screen.get(), GetCurrentProcess(),
                                &screenForRuntime, 0, FALSE, DUPLICATE_SAME_ACCESS));
    const int screenDescriptor =
        _open_osfhandle(reinterpret_cast<intptr_t>(screenForRuntime), _O_WRONLY);
    ASSERT_GE(screenDescriptor, 0);
    std::fflush(stderr);
    const int testsOwn = _dup(_fileno(stderr));
    _dup2(screenDescriptor, _fileno(stderr));
    _close(screenDescriptor);
    SetStdHandle(STD_ERROR_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stderr))));
    {
        StandardErrorRelay relay;
        std::fprintf(stderr, "plaudex: 散歩 に書き込めません\n");
        std::fprintf(stderr, "plaudex: %s\n", "忙しい");
    }
    std::fprintf(stderr, "after the relay\n");
    std::fflush(stderr);
    // The test's own standard error again, for gtest's messages.
    _dup2(testsOwn, _fileno(stderr));
    _close(testsOwn);
    SetStdHandle(STD_ERROR_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stderr))));
    EXPECT_EQ(consoleRow(screen.get(), 0), L"plaudex: 散歩 に書き込めません");
    EXPECT_EQ(consoleRow(screen.get(), 1), L"plaudex: 忙しい");
    EXPECT_EQ(consoleRow(screen.get(), 2), L"after the relay");
    SetConsoleOutputCP(userCodePage);
}

// A pipe or a file gets UTF-8 whatever the console's code page, with Windows line ends.
TEST(StandardTextWin32, APipeGetsUtf8Bytes) {
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0)) << lastErrorMessage("CreatePipe");
    const win32::UniqueHandle reader(readEnd);
    win32::UniqueHandle writer(writeEnd);
    {
        StandardTextStream out(writer.get());
        printLines(out);
        EXPECT_TRUE(out.good());
    }
    writer.reset();
    EXPECT_EQ(readAll(reader.get()),
              "\xE6\x95\xA3\xE6\xAD\xA9: 0 => 5 / 100\r\n"
              "plaudex: \xE5\xBF\x99\xE3\x81\x97\xE3\x81\x84\r\n");
}

// `plaudex --status | more` with the reader gone: the stream says so instead of pretending.
TEST(StandardTextWin32, AClosedPipeMakesTheStreamBad) {
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0)) << lastErrorMessage("CreatePipe");
    const win32::UniqueHandle writer(writeEnd);
    CloseHandle(readEnd);
    StandardTextStream out(writer.get());
    out << "散歩\n";
    EXPECT_TRUE(out.bad());
}
