#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "base/temporary_names.h"
#include "base/wide_text.h"
#include "os/file_io.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

void (*g_iniCommitHookForTesting)(const std::string& tempPath) = nullptr;

namespace {

// The error of the Windows call that just failed. The code is Windows' own, as the
// I/O errors of a Windows program carry; the text says what failed, on which file.
[[noreturn]] void throwLastError(const std::string& what, DWORD error = GetLastError()) {
    throw std::system_error(static_cast<int>(error), std::system_category(),
                            what + ": " + systemErrorText(error));
}

// Windows takes either slash between folders.
std::size_t lastSeparator(const std::string& path) {
    return path.find_last_of("/\\");
}

std::string dirPrefix(const std::string& path) {
    const std::size_t slash = lastSeparator(path);
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string baseName(const std::string& path) {
    const std::size_t slash = lastSeparator(path);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Closes a kernel handle however the scope is left.
class Handle {
public:
    explicit Handle(HANDLE h) : m_h(h) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return m_h; }
    bool valid() const { return m_h != INVALID_HANDLE_VALUE && m_h != nullptr; }
    // Gives the handle up without closing it.
    HANDLE release() {
        HANDLE h = m_h;
        m_h = INVALID_HANDLE_VALUE;
        return h;
    }
    // Closes now; false when closing failed (a write the system had delayed).
    bool reset() {
        bool ok = true;
        if (valid()) {
            ok = CloseHandle(m_h) != FALSE;
        }
        m_h = INVALID_HANDLE_VALUE;
        return ok;
    }

private:
    HANDLE m_h;
};

// The file a write must replace when links are followed: a symbolic link leads to its
// final target, so the link itself stays a link. Making a link takes a privilege or the
// developer mode on Windows, so no ownership rule is added here.
std::string resolveTarget(const std::string& path) {
    const std::wstring wide = toWide(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        return path;
    }
    Handle file(CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid()) {
        // A dangling link: its target's name is not ours to guess; write the link's.
        return path;
    }
    std::wstring final(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetFinalPathNameByHandleW(file.get(), final.data(),
                                                  static_cast<DWORD>(final.size()), 0);
        if (n == 0) {
            throwLastError("GetFinalPathNameByHandleW " + path);
        }
        if (n < final.size()) {
            final.resize(n);
            break;
        }
        final.resize(n + 1);
    }
    // "\\?\C:\…" is the long form of "C:\…".
    if (final.starts_with(L"\\\\?\\") && final.size() > 6 && final[5] == L':') {
        final.erase(0, 4);
    }
    return fromWide(final);
}

// The temporary files of a target are named ".<file>.<pid>-<n>.tmp" beside it.
std::string temporaryPrefix(const std::string& target) {
    return "." + baseName(target) + ".";
}
constexpr std::string_view kTemporarySuffix = ".tmp";

std::string writeTarget(const std::string& path, LinkRule links) {
    return links == LinkRule::FollowOwned ? resolveTarget(path) : path;
}

// One WriteFile of `bytes` that the seam may cut short or fail: how many bytes went out.
std::size_t writeSome(FileStep step, HANDLE file, std::string_view bytes, const std::string& path) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    const FileFault fault = FileFaultAt(step, path);
    if (fault.error) {
        throw std::system_error(fault.error, "write " + path);
    }
    if (fault.shortWrite) {
        chunk = static_cast<DWORD>(std::min<std::size_t>(chunk, *fault.shortWrite));
    }
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) {
        throwLastError("write " + path);
    }
    if (written == 0) {
        // Nothing taken and no error: a disk that cannot take more.
        throwLastError("write " + path, ERROR_HANDLE_DISK_FULL);
    }
    return written;
}

// After a failed append, takes off the part of the line that reached the file, so that
// the next line starts where this one should have. Only while that part is still the
// file's end: a line another process appended after it stays whole, and the broken one
// is left to the reader, which takes a line without its end as broken.
void cutOwnTail(const std::wstring& wide, std::uint64_t sizeBefore, std::string_view own) {
    Handle cut(CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!cut.valid() || !GetFileSizeEx(cut.get(), &size) ||
        static_cast<std::uint64_t>(size.QuadPart) < sizeBefore + own.size()) {
        return;
    }
    LARGE_INTEGER start{};
    start.QuadPart = size.QuadPart - static_cast<LONGLONG>(own.size());
    std::string tail(own.size(), '\0');
    DWORD got = 0;
    if (!SetFilePointerEx(cut.get(), start, nullptr, FILE_BEGIN) ||
        !ReadFile(cut.get(), tail.data(), static_cast<DWORD>(tail.size()), &got, nullptr) ||
        got != tail.size() || tail != own) {
        return;
    }
    if (SetFilePointerEx(cut.get(), start, nullptr, FILE_BEGIN)) {
        SetEndOfFile(cut.get());
    }
}

FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION& info) {
    FileIdentity id;
    id.exists = true;
    id.device = info.dwVolumeSerialNumber;
    id.inode = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    id.size = static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    id.modified = static_cast<std::int64_t>(
        static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32 |
        info.ftLastWriteTime.dwLowDateTime);
    // FAT keeps two seconds, some shares whole seconds.
    id.coarseTime = id.modified % 10'000'000 == 0;
    return id;
}

// The identity of an open file; nothing when the system cannot tell.
FileIdentity identityOfHandle(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info)) {
        return {};
    }
    return identityOf(info);
}

bool processRuns(DWORD pid) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid);
    if (!process) {
        // Denied: it runs, but is not ours to look at.
        return GetLastError() == ERROR_ACCESS_DENIED;
    }
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

}  // namespace

FileIdentity IdentifyFile(const std::string& path) {
    // Attributes only: no read access needed, and no share mode stands in anyone's way.
    Handle file(CreateFileW(toWide(path).c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid()) {
        return {};
    }
    return identityOfHandle(file.get());
}

CommitLock::CommitLock(const std::string& path)
    : m_handle(reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE)) {
    // A folder cannot be locked here, so a hidden file beside the target stands for it.
    const std::string target = resolveTarget(path);
    const std::string lockPath = dirPrefix(target) + "." + baseName(target) + ".lock";
    Handle file(CreateFileW(toWide(lockPath).c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr));
    if (!file.valid()) {
        throwLastError("open " + lockPath);
    }
    // Another writer of ours holds it for one commit; a holder that never lets go must
    // not freeze the program, so the wait is bounded.
    for (int waited = 0;; ++waited) {
        OVERLAPPED whole{};
        if (LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                       &whole)) {
            break;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_LOCK_VIOLATION || waited >= 1000) {
            throwLastError("LockFileEx " + lockPath, error);
        }
        Sleep(10);
    }
    // Owned by the lock from here on; closing the handle releases the lock.
    m_handle = reinterpret_cast<std::intptr_t>(file.release());
}

CommitLock::~CommitLock() {
    HANDLE handle = reinterpret_cast<HANDLE>(m_handle);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
    }
}

FileContents ReadWholeFile(const std::string& path) {
    FileContents contents;
    // Binary and wide: no CR LF translation, no stop at 0x1A, and a folder named
    // outside the ANSI code page opens.
    Handle file(CreateFileW(toWide(path).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        const DWORD error = GetLastError();
        contents.exists = error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
        contents.readable = !contents.exists;
        if (contents.exists) {
            contents.error = EIO;
            contents.errorText = "CreateFileW: " + systemErrorText(error);
        }
        return contents;
    }
    contents.exists = true;
    contents.identity = identityOfHandle(file.get());
    LARGE_INTEGER size{};
    if (GetFileType(file.get()) != FILE_TYPE_DISK) {
        contents.readable = false;
        contents.error = EIO;
        contents.errorText = "not a file on a disk";
        return contents;
    }
    if (!GetFileSizeEx(file.get(), &size)) {
        contents.readable = false;
        contents.error = EIO;
        contents.errorText = "GetFileSizeEx: " + systemErrorText(GetLastError());
        return contents;
    }
    // Sized from the file's size, grown should the file grow while we read it.
    std::string& data = contents.bytes;
    data.resize(static_cast<std::size_t>(size.QuadPart) + 1);
    std::size_t done = 0;
    for (;;) {
        if (done == data.size()) {
            data.resize(data.size() * 2);
        }
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(file.get(), data.data() + done, want, &got, nullptr)) {
            contents.readable = false;
            contents.error = EIO;
            contents.errorText = "ReadFile: " + systemErrorText(GetLastError());
            data.clear();
            return contents;
        }
        if (got == 0) {
            break;
        }
        done += got;
    }
    data.resize(done);
    return contents;
}

AtomicFileWriter::AtomicFileWriter(const std::string& path, LinkRule links)
    : m_target(writeTarget(path, links)) {
    const std::string dir = dirPrefix(m_target);
    const std::wstring wideTarget = toWide(m_target);

    const DWORD attributes = GetFileAttributesW(wideTarget.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (!exists) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND) {
            throwLastError("GetFileAttributesW " + m_target, error);
        }
    }
    // Replacing by a move would pass over a read-only file; it stays as it is.
    if (exists && (attributes & FILE_ATTRIBUTE_READONLY)) {
        throwLastError("write " + m_target, ERROR_ACCESS_DENIED);
    }
    // A link replaced by a file does not hand its own attributes on.
    m_attributes = exists && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? attributes : 0;

    // A hidden name beside the target, unique within this process and across processes.
    static std::atomic<unsigned> counter{0};
    HANDLE created = INVALID_HANDLE_VALUE;
    for (int attempt = 0; created == INVALID_HANDLE_VALUE; ++attempt) {
        m_temp = dir + temporaryPrefix(m_target) + std::to_string(GetCurrentProcessId()) + "-" +
                 std::to_string(counter++) + std::string(kTemporarySuffix);
        created = CreateFileW(toWide(m_temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        if (created == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_EXISTS || attempt > 100) {
                throwLastError("create " + m_temp, error);
            }
        }
    }
    m_handle = created;
}

AtomicFileWriter::~AtomicFileWriter() {
    discard();
}

void AtomicFileWriter::discard() noexcept {
    if (m_handle != nullptr) {
        CloseHandle(static_cast<HANDLE>(m_handle));
        m_handle = nullptr;
    }
    if (!m_temp.empty()) {
        DeleteFileW(toWide(m_temp).c_str());
        m_temp.clear();
    }
}

void AtomicFileWriter::writeOut(std::string_view bytes) {
    while (!bytes.empty()) {
        bytes.remove_prefix(
            writeSome(FileStep::WriteTemporary, static_cast<HANDLE>(m_handle), bytes, m_temp));
    }
}

void AtomicFileWriter::commit(const FileIdentity* expected, FileIdentity* written) {
    try {
        flush();
        HANDLE file = static_cast<HANDLE>(m_handle);
        if (const FileFault fault = FileFaultAt(FileStep::SyncTemporary, m_temp); fault.error) {
            throw std::system_error(fault.error, "FlushFileBuffers " + m_temp);
        }
        if (!FlushFileBuffers(file)) {
            throwLastError("FlushFileBuffers " + m_temp);
        }
        // The move keeps the file index and the time of the last write, so this is the
        // identity the target will have.
        const FileIdentity done = identityOfHandle(file);
        m_handle = nullptr;
        if (!CloseHandle(file)) {
            throwLastError("close " + m_temp);
        }
        const std::wstring wideTemp = toWide(m_temp);
        if (m_attributes != 0) {
            // The target's attributes (hidden, archive …) carry over to its new content.
            SetFileAttributesW(wideTemp.c_str(), m_attributes & ~FILE_ATTRIBUTE_NORMAL);
        }
        if (g_iniCommitHookForTesting != nullptr) {
            g_iniCommitHookForTesting(m_temp);
        }
        // Write-through: the call returns once the move is on the disk. A reader that
        // holds the target open for a moment (a virus scanner, an indexer, a sync tool,
        // another copy of ours checking the file) makes the move fail with a sharing
        // error; it lets go within milliseconds, so the move is tried again a while.
        // The file is looked at again before every try: what held it may have been an
        // editor or a sync tool writing it in place, and our content would undo theirs.
        const std::wstring wideTarget = toWide(m_target);
        std::string notSynced;
        for (int attempt = 0;; ++attempt) {
            if (expected != nullptr && IdentifyFile(m_target) != *expected) {
                throw FileChangedMeanwhile(m_target + " changed while it was being saved");
            }
            if (MoveFileExW(wideTemp.c_str(), wideTarget.c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
                if (const FileFault fault = FileFaultAt(FileStep::AfterReplace, m_target);
                    fault.error) {
                    notSynced = fault.error.message();
                }
                break;
            }
            const DWORD error = GetLastError();
            // The move may have been made and only its way to the disk failed: then the
            // file in place is ours and the commit has happened.
            if (done.exists && GetFileAttributesW(wideTemp.c_str()) == INVALID_FILE_ATTRIBUTES &&
                IdentifyFile(m_target) == done) {
                notSynced = systemErrorText(error);
                break;
            }
            if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) ||
                attempt >= 50) {
                throwLastError("MoveFileExW " + m_temp + " to " + m_target, error);
            }
            Sleep(20);
        }
        // Too late to undo: every reader sees the new file, and calling the commit failed
        // would make the caller do it again. Only a crash of the system could still lose it.
        if (!notSynced.empty()) {
            std::fprintf(stderr,
                         "plaudex: %s is saved, but the move could not be synced to the disk "
                         "(%s); a system crash now could still lose the change\n",
                         m_target.c_str(), notSynced.c_str());
        }
        if (written != nullptr) {
            *written = done;
        }
    } catch (...) {
        discard();
        throw;
    }
    m_temp.clear();
}

void AppendWholeOrNothing(const std::string& path, std::string_view bytes) {
    const std::wstring wide = toWide(path);
    // Append access alone: every write lands at the end as it is at that moment, so a
    // line another process (a sync tool, another machine's copy) appended meanwhile is
    // never written over.
    Handle file(CreateFileW(wide.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        throwLastError("open " + path);
    }
    LARGE_INTEGER before{};
    if (!GetFileSizeEx(file.get(), &before)) {
        throwLastError("size " + path);
    }
    std::size_t done = 0;
    try {
        while (done < bytes.size()) {
            done += writeSome(FileStep::Append, file.get(), bytes.substr(done), path);
        }
    } catch (...) {
        file.reset();
        if (done > 0) {
            cutOwnTail(wide, static_cast<std::uint64_t>(before.QuadPart), bytes.substr(0, done));
        }
        throw;
    }
    if (!file.reset()) {
        throwLastError("close " + path);
    }
}

void RemoveStaleTemporaries(const std::string& path, LinkRule links) {
    std::string target;
    try {
        target = writeTarget(path, links);
    } catch (const std::system_error&) {
        return;
    }
    const std::string dir = dirPrefix(target);
    const std::string prefix = temporaryPrefix(target);
    WIN32_FIND_DATAW found{};
    HANDLE search =
        FindFirstFileW(toWide(dir + prefix + "*" + std::string(kTemporarySuffix)).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        const std::string name = fromWide(found.cFileName);
        const unsigned long pid = TemporaryWriterPid(name, prefix);
        if (pid == 0 || pid == GetCurrentProcessId() || processRuns(static_cast<DWORD>(pid))) {
            continue;
        }
        DeleteFileW(toWide(dir + name).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

bool IsRegularFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(toWide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

std::FILE* OpenForReading(const std::string& path) {
    return _wfopen(toWide(path).c_str(), L"rb");
}
