#include "backends/win32/standard_text.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "base/wide_text.h"

namespace {

// Older consoles refuse one large WriteConsoleW; the command line's texts fit many times in
// one piece of this size anyway.
constexpr std::size_t ConsolePiece = 8192;
// What an unflushed stream may hold before it writes anyway.
constexpr std::size_t PendingLimit = 16384;

std::string withWindowsLineEnds(std::string_view text) {
    std::string result;
    result.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
            result += '\r';
        }
        result += text[i];
    }
    return result;
}

// The length of `text` without a UTF-8 character cut short at its end.
std::size_t completeLength(std::string_view text) {
    std::size_t start = text.size();
    while (start > 0 && text.size() - start < 3 &&
           (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) {
        --start;
    }
    if (start == 0) {
        return text.size();
    }
    const auto lead = static_cast<unsigned char>(text[start - 1]);
    const std::size_t needed = lead >= 0xF0 && lead <= 0xF4   ? 4
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xC2 && lead <= 0xDF ? 2
                                                              : 1;
    const std::size_t have = text.size() - (start - 1);
    return have < needed ? start - 1 : text.size();
}

bool writeConsole(HANDLE console, std::wstring_view text) {
    while (!text.empty()) {
        std::size_t piece = std::min(text.size(), ConsolePiece);
        if (piece < text.size() && IS_HIGH_SURROGATE(text[piece - 1])) {
            --piece;  // a pair stays whole
        }
        DWORD written = 0;
        if (!WriteConsoleW(console, text.data(), static_cast<DWORD>(piece), &written, nullptr) ||
            written == 0) {
            return false;
        }
        text.remove_prefix(written);
    }
    return true;
}

bool writeBytes(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
            written == 0) {
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

}  // namespace

bool WriteStandardText(void* handle, std::string_view utf8) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || utf8.empty()) {
        return true;
    }
    const std::string text = withWindowsLineEnds(utf8);
    // Only a console answers GetConsoleMode; files, pipes and NUL do not.
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) {
        return writeConsole(handle, toWide(text));
    }
    return writeBytes(handle, text);
}

StandardTextBuffer::StandardTextBuffer(void* handle) : m_handle(handle) {}

StandardTextBuffer::~StandardTextBuffer() {
    writePending(true);
}

StandardTextBuffer::int_type StandardTextBuffer::overflow(int_type ch) {
    if (traits_type::eq_int_type(ch, traits_type::eof())) {
        return traits_type::not_eof(ch);
    }
    m_pending += traits_type::to_char_type(ch);
    if (m_pending.size() >= PendingLimit && !writePending(false)) {
        return traits_type::eof();
    }
    return ch;
}

std::streamsize StandardTextBuffer::xsputn(const char* text, std::streamsize count) {
    m_pending.append(text, static_cast<std::size_t>(count));
    if (m_pending.size() >= PendingLimit && !writePending(false)) {
        return 0;
    }
    return count;
}

int StandardTextBuffer::sync() {
    return writePending(false) ? 0 : -1;
}

bool StandardTextBuffer::writePending(bool all) {
    const std::size_t length = all ? m_pending.size() : completeLength(m_pending);
    const bool written = WriteStandardText(m_handle, std::string_view(m_pending).substr(0, length));
    // A text that could not be written is not offered again: the stream is bad from now on.
    m_pending.erase(0, length);
    return written;
}

StandardTextStream::StandardTextStream(StandardStream which)
    : StandardTextStream(
          GetStdHandle(which == StandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE)) {}

StandardTextStream::StandardTextStream(void* handle) : std::ostream(nullptr), m_buffer(handle) {
    rdbuf(&m_buffer);
    setf(std::ios::unitbuf);
}

StandardErrorRelay::StandardErrorRelay() : StandardErrorRelay(GetStdHandle(STD_ERROR_HANDLE)) {}

StandardErrorRelay::StandardErrorRelay(void* target) {
    DWORD mode = 0;
    if (!GetConsoleMode(target, &mode)) {
        return;
    }
    // The C runtime's descriptor 2 usually wraps this very handle and closes it when it
    // moves to the pipe: the relay writes to a handle of its own.
    HANDLE console = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), target, GetCurrentProcess(), &console, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
        return;  // the diagnostics go to the console as bytes, as before
    }
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, nullptr, 0)) {
        CloseHandle(console);
        return;
    }
    // Binary: the writer ends the lines itself.
    const int pipeDescriptor =
        _open_osfhandle(reinterpret_cast<intptr_t>(writeEnd), _O_WRONLY | _O_BINARY);
    if (pipeDescriptor < 0) {
        CloseHandle(console);
        CloseHandle(readEnd);
        CloseHandle(writeEnd);
        return;
    }
    std::fflush(stderr);
    m_savedDescriptor = _dup(_fileno(stderr));
    _dup2(pipeDescriptor, _fileno(stderr));
    _close(pipeDescriptor);
    m_console = console;
    m_readEnd = readEnd;
    m_relay = std::thread([readEnd, console] {
        StandardTextBuffer buffer(console);
        char chunk[1024];
        DWORD read = 0;
        while (ReadFile(readEnd, chunk, sizeof chunk, &read, nullptr) && read > 0) {
            buffer.sputn(chunk, read);
            buffer.pubsync();
        }
    });
}

StandardErrorRelay::~StandardErrorRelay() {
    if (!m_readEnd) {
        return;
    }
    std::fflush(stderr);
    // Closing the pipe's last write end is the relay's end of input.
    if (m_savedDescriptor >= 0) {
        _dup2(m_savedDescriptor, _fileno(stderr));
        _close(m_savedDescriptor);
    } else {
        _close(_fileno(stderr));
    }
    m_relay.join();
    CloseHandle(m_readEnd);
    CloseHandle(m_console);
}
