#pragma once

#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <thread>

// The one way the command line's text (UTF-8 in memory) leaves the process on Windows.
// A console gets it as UTF-16 through WriteConsoleW, so names show right whatever code page
// the console has, and that code page, which belongs to the user's window and outlives us,
// is never touched. A file or a pipe gets the UTF-8 bytes, which scripts can rely on. Lines
// end in CR LF in both, as Windows programs' lines do.

enum class StandardStream { Output, Error };

// Writes `utf8` to `handle` (a HANDLE) as above; false when Windows refused the write. A
// process without that handle (started with none) has nowhere to put it: true.
bool WriteStandardText(void* handle, std::string_view utf8);

class StandardTextBuffer final : public std::streambuf {
public:
    explicit StandardTextBuffer(void* handle);
    ~StandardTextBuffer() override;
    StandardTextBuffer(const StandardTextBuffer&) = delete;
    StandardTextBuffer& operator=(const StandardTextBuffer&) = delete;

protected:
    int_type overflow(int_type ch) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    // Writes what is pending but a character cut short at its end, which waits for its
    // other bytes (a console would show a half as a wrong character); `all` writes it too.
    bool writePending(bool all);

    void* m_handle;
    std::string m_pending;
};

// A stream over this process's standard output or error, or over any handle (tests).
// Every insertion is written at once, so the two streams keep their order on one console.
class StandardTextStream final : public std::ostream {
public:
    explicit StandardTextStream(StandardStream which);
    explicit StandardTextStream(void* handle);

private:
    StandardTextBuffer m_buffer;
};

// plaudex.com running the tray program: what the C runtime writes to standard error (the
// tray's own diagnostics) reaches a console through the writer too, while this lives. The
// end restores standard error once all that was written has reached the console. A file
// or a pipe needs nothing: it gets the diagnostics' UTF-8 bytes as they are.
class StandardErrorRelay final {
public:
    // To the process's own standard error, when it is a console.
    StandardErrorRelay();
    // To `target` (a console's HANDLE) instead.
    explicit StandardErrorRelay(void* target);
    ~StandardErrorRelay();
    StandardErrorRelay(const StandardErrorRelay&) = delete;
    StandardErrorRelay& operator=(const StandardErrorRelay&) = delete;

private:
    int m_savedDescriptor = -1;
    void* m_console = nullptr;
    void* m_readEnd = nullptr;
    std::thread m_relay;
};
