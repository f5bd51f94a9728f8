/*
 * Carries out the folder, file and machine operations with Win32 calls, with paths going through
 * toWide on the way in and system names through fromWide on the way back. Handle closes what a
 * function opened however it is left, and throwLastError turns the system's error code into an
 * exception. Moving a file and creating one both rest on MoveFileExW refusing a name that is
 * taken. ForeignFile checks the handle it has opened and takes it over from Handle only once every
 * check has passed, so read() works on the very file that was checked.
 */
#include <algorithm>
#include <atomic>
#include <system_error>

#include "base/wide_text.h"
#include "os/sync_files.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, whose types they use.
// clang-format off
#include <bcrypt.h>
#include <shlobj.h>
// clang-format on

namespace {

// The default argument reads the thread's last error at the call. Code that makes another system
// call first has to save the error and pass it in.
[[noreturn]] void throwLastError(const std::string& what, DWORD error = GetLastError()) {
    throw std::system_error(static_cast<int>(error), std::system_category(),
                            what + ": " + systemErrorText(error));
}

// Closes a kernel handle however the scope is left.
class Handle {
public:
    // Takes over the handle, valid or not; callers test valid() before using it.
    explicit Handle(HANDLE h) : m_h(h) {}
    ~Handle() {
        if (valid()) {
            CloseHandle(m_h);
        }
    }
    // Two copies would close the same handle twice, and by then its value may belong to another
    // object.
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return m_h; }
    // Gives the handle up without closing it; whoever took it must close it.
    void release() { m_h = INVALID_HANDLE_VALUE; }
    // CreateFileW reports failure with INVALID_HANDLE_VALUE, other calls with null, so neither
    // counts as a handle.
    bool valid() const { return m_h != INVALID_HANDLE_VALUE && m_h != nullptr; }
    // Closes now; false when closing failed.
    bool close() {
        const bool ok = !valid() || CloseHandle(m_h) != FALSE;
        // Forgotten even when closing failed, so that the destructor does not try again.
        m_h = INVALID_HANDLE_VALUE;
        return ok;
    }

private:
    HANDLE m_h;
};

// Takes either separator. "C:\a" gives "C:", and a name without a separator gives an empty string,
// which MakeFolders reads as nothing left to create above it.
std::string parentOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

void writeAll(HANDLE file, const std::string& path, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        // WriteFile counts in 32 bits, so larger contents go out in pieces of at most 1 GiB.
        const DWORD chunk =
            static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr)) {
            throwLastError("write " + path);
        }
        // A successful write of nothing would keep the loop going for ever, so it is reported as a
        // full disk.
        if (written == 0) {
            throwLastError("write " + path, ERROR_HANDLE_DISK_FULL);
        }
        done += written;
    }
}

}  // namespace

ForeignFile::ForeignFile(const std::string& path, std::uint64_t maxBytes)
    : m_path(path), m_max(maxBytes) {
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link (or a junction) itself, so it is seen and
    // refused rather than followed.
    HANDLE file = CreateFileW(toWide(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // A missing folder on the way counts as a missing file.
        m_refusal = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                        ? ForeignRefusal::Missing
                        : ForeignRefusal::Unreadable;
        return;
    }
    // Closes the file on each early return below.
    Handle owner(file);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info)) {
        // m_refusal still holds its initial Unreadable.
        return;
    }
    // Tested before the kind and the size, so a link is reported as a link whatever its other
    // attributes say.
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        m_refusal = ForeignRefusal::Link;
        return;
    }
    if ((info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) ||
        GetFileType(file) != FILE_TYPE_DISK) {
        m_refusal = ForeignRefusal::NotRegular;
        return;
    }
    // The size comes in two 32-bit halves: high 1 and low 5 make 4294967301. It is stored before
    // the bound is tested, so size() also tells how large a refused file was.
    m_size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (m_size > maxBytes) {
        m_refusal = ForeignRefusal::TooLarge;
        return;
    }
    m_handle = reinterpret_cast<std::intptr_t>(file);
    // Kept open for reading: the owner lets go of it.
    owner.release();
    // The destructor and read() take None as the sign that m_handle is an open file, so it is set
    // only once the handle has been handed over.
    m_refusal = ForeignRefusal::None;
}

ForeignFile::~ForeignFile() {
    // A refused file has nothing to close: the constructor's owner has done so, or the open
    // failed.
    if (m_refusal == ForeignRefusal::None) {
        CloseHandle(reinterpret_cast<HANDLE>(m_handle));
    }
}

std::size_t ForeignFile::read(char* buffer, std::size_t count) {
    if (m_refusal != ForeignRefusal::None || m_read >= m_max) {
        return 0;
    }
    // Keeps the total within the bound even if the file grows: with m_max 100 and m_read 90, a
    // request for 64 bytes becomes 10. A single call may return less than asked, and only 0 means
    // the end.
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, m_max - m_read));
    DWORD got = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(m_handle), buffer,
                  static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30)), &got, nullptr)) {
        throwLastError("read " + m_path);
    }
    m_read += got;
    return got;
}

bool IsSymbolicLink(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(toWide(path).c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would
    // pass for a link.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

std::string RealFolderPath(const std::string& path) {
    // Access 0 is enough to ask for the name, and FILE_FLAG_BACKUP_SEMANTICS is what lets a folder
    // be opened at all. Reparse points are followed here, unlike in ForeignFile, because the
    // target's path is wanted.
    Handle folder(CreateFileW(toWide(path).c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!folder.valid()) {
        return path;
    }
    std::wstring wide(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetFinalPathNameByHandleW(folder.get(), wide.data(), static_cast<DWORD>(wide.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) {
            return path;
        }
        // On success the length leaves out the closing null and so is below the buffer's size.
        // Otherwise it is the size needed, and the call is repeated with a larger buffer.
        if (length < wide.size()) {
            wide.resize(length);
            break;
        }
        wide.resize(length + 1);
    }
    // "\\?\C:\…" and "\\?\UNC\server\…" back to the forms the rest of the program uses.
    if (wide.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        // "\\?\UNC\server\share" loses 8 characters and gets "\\" back, giving "\\server\share".
        // This form is tested first because it also begins with the shorter prefix below, whose 4
        // characters are simply dropped.
        wide = L"\\\\" + wide.substr(8);
    } else if (wide.rfind(L"\\\\?\\", 0) == 0) {
        wide = wide.substr(4);
    }
    return fromWide(wide);
}

bool SystemSaysSynced(const std::string& folder) {
    // Compares the start of `folder` with `root`, ignoring case. Both must be in the same form,
    // which is why the roots below go through RealFolderPath.
    const auto under = [&](const std::string& root) {
        if (root.empty() || folder.size() < root.size() ||
            CompareStringOrdinal(toWide(folder.substr(0, root.size())).c_str(), -1,
                                 toWide(root).c_str(), -1, TRUE) != CSTR_EQUAL) {
            return false;
        }
        // The match must end at a separator: root "C:\OneDrive" covers "C:\OneDrive\a" but not
        // "C:\OneDriveOld". A root such as "D:\" already ends in one.
        return folder.size() == root.size() || folder[root.size()] == '\\' || root.back() == '\\';
    };
    for (const wchar_t* variable : {L"OneDrive", L"OneDriveConsumer", L"OneDriveCommercial"}) {
        wchar_t value[MAX_PATH * 2] = {};
        const DWORD length = GetEnvironmentVariableW(variable, value, MAX_PATH * 2);
        // Length 0 means that the variable is unset or empty, and a length of the buffer's size or
        // more means that the value did not fit; both are passed over.
        if (length > 0 && length < MAX_PATH * 2 && under(RealFolderPath(fromWide(value)))) {
            return true;
        }
    }
    // Google Drive for desktop shows its files as a drive of its own, labelled so.
    if (folder.size() >= 3 && folder[1] == ':') {
        // The call wants the drive's root with its backslash, so for "G:\notes" it is asked about
        // "G:\".
        wchar_t label[MAX_PATH + 1] = {};
        if (GetVolumeInformationW(toWide(folder.substr(0, 3)).c_str(), label, MAX_PATH + 1, nullptr,
                                  nullptr, nullptr, nullptr, 0) &&
            std::wstring_view(label) == L"Google Drive") {
            return true;
        }
    }
    return false;
}

std::string HostIdentity() {
    std::string identity;
    HKEY key = nullptr;
    // KEY_WOW64_64KEY makes a 32-bit program read the same registry view as a 64-bit one, so both
    // get the same identity.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", 0,
                      KEY_READ | KEY_WOW64_64KEY, &key) == ERROR_SUCCESS) {
        wchar_t guid[128] = {};
        // A registry string may be stored without its closing null. Holding back one character,
        // 254 of 256 bytes, leaves the zeroed array to end it.
        DWORD size = sizeof guid - sizeof(wchar_t);
        DWORD type = 0;
        if (RegQueryValueExW(key, L"MachineGuid", nullptr, &type, reinterpret_cast<BYTE*>(guid),
                             &size) == ERROR_SUCCESS &&
            type == REG_SZ) {
            identity = fromWide(guid);
        }
        RegCloseKey(key);
    }
    wchar_t computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
    if (GetComputerNameW(computer, &length)) {
        // On success `length` no longer counts the closing null, so the view holds just the name.
        identity += '\n' + fromWide(std::wstring_view(computer, length));
    }
    return identity;
}

void RemoveFile(const std::string& path) {
    // DeleteFileW takes a link away itself, not its target.
    if (!DeleteFileW(toWide(path).c_str())) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
            throwLastError("remove " + path, error);
        }
    }
}

void OverwriteRecord(const std::string& path, const std::string& bytes) {
    const std::wstring wide = toWide(path);
    if (IsSymbolicLink(path)) {
        DeleteFileW(wide.c_str());
    }
    // CREATE_ALWAYS empties an existing file first, so a shorter record leaves no old bytes
    // behind. Share mode 0 keeps other openers out until the handle closes.
    Handle file(CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid()) {
        throwLastError("open " + path);
    }
    writeAll(file.get(), path, bytes);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    return folder + "\\" + name;
}

std::vector<std::string> ListFolder(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(toWide(folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    // The opening call has already delivered the first entry, so it is handled before the next one
    // is asked for.
    do {
        const std::string name = fromWide(found.cFileName);
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

bool IsFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(toWide(path).c_str());
    // The first test matters because the failure value has the folder bit set as well.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void MakeFolders(const std::string& folder) {
    // A bare drive such as "C:" ends the climb, since a drive cannot be created: "C:\a\b" leads to
    // "C:\a" and then to "C:".
    if (folder.empty() || IsFolder(folder) || (folder.size() == 2 && folder[1] == ':')) {
        return;
    }
    const std::string parent = parentOf(folder);
    if (!parent.empty() && parent != folder) {
        MakeFolders(parent);
    }
    // Another process may have made the folder since the check above, so finding it there is no
    // failure.
    if (!CreateDirectoryW(toWide(folder).c_str(), nullptr) &&
        GetLastError() != ERROR_ALREADY_EXISTS) {
        throwLastError("CreateDirectoryW " + folder);
    }
}

bool MoveWithoutReplacing(const std::string& from, const std::string& to) {
    // No flag allows replacing or copying: a taken name makes the call fail, and so does a file's
    // move to another volume, which ends in the throw below. MOVEFILE_WRITE_THROUGH holds the
    // return until the move is on the disk.
    if (MoveFileExW(toWide(from).c_str(), toWide(to).c_str(), MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
        return false;
    }
    throwLastError("MoveFileExW " + from + " to " + to, error);
}

bool CreateFileOnce(const std::string& path, const std::string& bytes, FileSync sync) {
    // Unique per process and call, so two threads making the file at once never share it.
    static std::atomic<unsigned> counter{0};
    // Placed beside the final name so that the last step is a rename within one folder. For "log"
    // in process 41 the first call uses "log.41-0.new".
    const std::string temp = path + "." + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(counter++) + ".new";
    const std::wstring wideTemp = toWide(temp);
    {
        // A new name only: nothing that stands there (a link) is opened through.
        Handle file(CreateFileW(wideTemp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
        // The enclosing braces close this handle before the move: with share mode 0 the file
        // cannot be renamed while it is open.
        if (!file.valid()) {
            throwLastError("create " + temp);
        }
        try {
            writeAll(file.get(), temp, bytes);
            // The bytes are flushed before the file gets its final name, so that name does not
            // reach the disk ahead of them.
            if (sync == FileSync::Now && !FlushFileBuffers(file.get())) {
                throwLastError("FlushFileBuffers " + temp);
            }
        } catch (...) {
            // The file cannot be deleted while this handle is open, so it is closed first.
            file.close();
            DeleteFileW(wideTemp.c_str());
            throw;
        }
    }
    // Without MOVEFILE_REPLACE_EXISTING the move refuses a name that is taken.
    if (MoveFileExW(wideTemp.c_str(), toWide(path).c_str(),
                    sync == FileSync::Now ? MOVEFILE_WRITE_THROUGH : 0)) {
        return true;
    }
    // Saved before DeleteFileW can overwrite it.
    const DWORD error = GetLastError();
    DeleteFileW(wideTemp.c_str());
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
        return false;
    }
    throwLastError("MoveFileExW " + temp + " to " + path, error);
}

void AppendDurably(const std::string& path, std::size_t keepLength, const std::string& bytes) {
    // Others may read meanwhile, but a second writer's open fails, so two appends cannot mix.
    // OPEN_ALWAYS creates the file when it is missing.
    Handle file(CreateFileW(toWide(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        throwLastError("open " + path);
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) {
        throwLastError("size " + path);
    }
    // With keepLength 100 and a file of 130 bytes, the last 30 are cut off; a shorter file stays
    // as it is.
    if (static_cast<std::uint64_t>(size.QuadPart) > keepLength) {
        LARGE_INTEGER keep{};
        keep.QuadPart = static_cast<LONGLONG>(keepLength);
        // SetEndOfFile cuts at the current position, so the pointer has to be moved there first.
        if (!SetFilePointerEx(file.get(), keep, nullptr, FILE_BEGIN) || !SetEndOfFile(file.get())) {
            throwLastError("truncate " + path);
        }
    }
    LARGE_INTEGER zero{};
    if (!SetFilePointerEx(file.get(), zero, nullptr, FILE_END)) {
        throwLastError("seek " + path);
    }
    writeAll(file.get(), path, bytes);
    if (!FlushFileBuffers(file.get())) {
        throwLastError("FlushFileBuffers " + path);
    }
    // Closed by hand so that a failure is reported; the destructor would drop it.
    if (!file.close()) {
        throwLastError("close " + path);
    }
}

FileTail ReadFileTail(const std::string& path, std::size_t maxBytes) {
    FileTail tail;
    // Sharing everything lets the tail be read while AppendDurably holds the file open for
    // writing.
    Handle file(CreateFileW(toWide(path).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return tail;
        }
        throwLastError("open " + path, error);
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) {
        throwLastError("size " + path);
    }
    tail.size = static_cast<std::uint64_t>(size.QuadPart);
    // For 1000 bytes and maxBytes 300 the tail starts at 700; a file of 200 bytes is read from 0.
    const std::uint64_t start = tail.size > maxBytes ? tail.size - maxBytes : 0;
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(start);
    if (!SetFilePointerEx(file.get(), at, nullptr, FILE_BEGIN)) {
        throwLastError("seek " + path);
    }
    tail.bytes.resize(static_cast<std::size_t>(tail.size - start));
    std::size_t done = 0;
    while (done < tail.bytes.size()) {
        DWORD got = 0;
        if (!ReadFile(file.get(), tail.bytes.data() + done,
                      static_cast<DWORD>(tail.bytes.size() - done), &got, nullptr)) {
            throwLastError("read " + path);
        }
        // The file has become shorter since its size was taken; the tail keeps what was read.
        if (got == 0) {
            break;
        }
        done += got;
    }
    tail.bytes.resize(done);
    return tail;
}

std::string RandomBytes(std::size_t count) {
    std::string bytes(count, '\0');
    const NTSTATUS status =
        BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(bytes.data()), static_cast<ULONG>(count),
                        BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    // An NTSTATUS below zero is a failure. A success has filled the whole buffer, so no loop is
    // needed.
    if (status < 0) {
        throw std::system_error(static_cast<int>(status), std::system_category(),
                                "BCryptGenRandom failed");
    }
    return bytes;
}

int CurrentUtcOffsetMinutes() {
    TIME_ZONE_INFORMATION zone{};
    const DWORD which = GetTimeZoneInformation(&zone);
    // The bias is what must be added to local time to get UTC, hence the sign change at the end.
    // New York in summer has 300 and a daylight part of -60, so 240 becomes -240. In a zone
    // without daylight saving neither branch may apply, and the base value stands alone.
    LONG bias = zone.Bias;
    if (which == TIME_ZONE_ID_DAYLIGHT) {
        bias += zone.DaylightBias;
    } else if (which == TIME_ZONE_ID_STANDARD) {
        bias += zone.StandardBias;
    }
    // Windows counts the minutes UTC is ahead of local time.
    return static_cast<int>(-bias);
}

namespace {
// Not guarded by a lock, so it must be set while no other thread asks for the folder.
std::string g_machineStateFolderForTesting;
}  // namespace

void SetMachineStateFolderForTesting(const std::string& folder) {
    g_machineStateFolderForTesting = folder;
}

std::string MachineStateFolder() {
    if (!g_machineStateFolderForTesting.empty()) {
        return g_machineStateFolderForTesting;
    }
    // The call takes no buffer size and expects room for MAX_PATH characters.
    wchar_t folder[MAX_PATH] = {};
    const HRESULT result =
        SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder);
    if (FAILED(result)) {
        throw std::runtime_error("SHGetFolderPathW(CSIDL_LOCAL_APPDATA) failed: " +
                                 systemErrorText(static_cast<unsigned long>(result)));
    }
    return fromWide(folder) + "\\plaudex";
}
