#include "service/merge_on_disk.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <system_error>

#include "base/text_hash.h"
#include "os/file_io.h"
#include "os/sync_files.h"
#include "service/conflict_names.h"

namespace {

// A writer that takes no lock of ours (our own history line, which is appended after the
// commit) may change the log between our read and our rename; we start again on its
// bytes, a few times.
constexpr int kAttempts = 5;

// The lines of a file, read piece by piece.
class LineReader {
public:
    using Read = std::function<std::size_t(char*, std::size_t)>;
    explicit LineReader(Read read) : m_read(std::move(read)) {}

    // The next line without its end, its end ("\r\n", "\n", or nothing for a last line
    // without one); false at the end of the file.
    bool next(std::string& line, std::string& end) {
        line.clear();
        end.clear();
        for (;;) {
            const std::size_t newline = m_buffer.find('\n', m_at);
            if (newline != std::string::npos) {
                line.assign(m_buffer, m_at, newline - m_at);
                m_at = newline + 1;
                end = "\n";
                if (!line.empty() && line.back() == '\r') {
                    line.pop_back();
                    end = "\r\n";
                }
                return true;
            }
            if (m_done) {
                if (m_at == m_buffer.size()) {
                    return false;
                }
                line.assign(m_buffer, m_at);
                m_at = m_buffer.size();
                return true;
            }
            m_buffer.erase(0, m_at);
            m_at = 0;
            const std::size_t had = m_buffer.size();
            m_buffer.resize(had + kChunk);
            const std::size_t got = m_read(m_buffer.data() + had, kChunk);
            m_buffer.resize(had + got);
            m_done = got == 0;
        }
    }

private:
    static constexpr std::size_t kChunk = 64 * 1024;
    Read m_read;
    std::string m_buffer;
    std::size_t m_at = 0;
    bool m_done = false;
};

bool looksLikeTime(std::string_view text) {
    if (text.size() < 19) {
        return false;
    }
    static constexpr std::string_view shape = "dddd/dd/dd dd:dd:dd";
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (shape[i] == 'd' ? !digit : text[i] != shape[i]) {
            return false;
        }
    }
    return true;
}

// One side of the merge: its next line and the time it sorts by (its own, or that of
// the line before when it has none).
struct LogSide {
    explicit LogSide(LineReader::Read read) : reader(std::move(read)) {}
    LineReader reader;
    std::string line;
    std::string end;
    std::string time;
    bool has = false;

    void advance() {
        has = reader.next(line, end);
        if (has && looksLikeTime(line)) {
            time = line.substr(0, 19);
        }
    }
};

// Writes the merge of the two logs through `write`; false when it would be `current`
// itself (the copy holds nothing the log lacks).
bool mergeLogs(LineReader::Read current, LineReader::Read copy,
               const std::function<void(std::string_view)>& write,
               std::vector<std::string> writtenApart) {
    LogSide a(std::move(current));
    LogSide b(std::move(copy));
    a.advance();
    b.advance();
    bool needsEnd = false;
    const auto emit = [&](const LogSide& side) {
        // A last line without its end gets one once another follows it.
        if (needsEnd) {
            write("\r\n");
        }
        write(side.line);
        write(side.end);
        needsEnd = side.end.empty();
    };
    // The history both had before they parted.
    while (a.has && b.has && a.line == b.line && a.end == b.end &&
           !WrittenApart(a.line, writtenApart)) {
        emit(a);
        a.advance();
        b.advance();
    }
    if (!b.has) {
        return false;
    }
    while (a.has || b.has) {
        LogSide& side = !b.has || (a.has && a.time <= b.time) ? a : b;
        emit(side);
        side.advance();
    }
    return true;
}

// FNV-1a over bytes given piece by piece, and how many.
struct RunningHash {
    std::uint64_t hash = 14695981039346656037ull;
    std::uint64_t size = 0;
    void add(std::string_view bytes) {
        for (const char c : bytes) {
            hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        }
        size += bytes.size();
    }
    std::string text() const { return std::to_string(size) + " " + std::to_string(hash) + "\n"; }
};

// Whether the first bytes of `path` are those `record` describes ("size hash").
bool startsAsRecorded(const std::string& path, const std::string& record) {
    const std::size_t blank = record.find(' ');
    if (blank == std::string::npos) {
        return false;
    }
    std::uint64_t size = 0;
    try {
        size = std::stoull(record.substr(0, blank));
    } catch (const std::exception&) {
        return false;
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenForReading(path), &std::fclose);
    if (!file) {
        return false;
    }
    RunningHash hash;
    std::string buffer(64 * 1024, '\0');
    while (hash.size < size) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - hash.size));
        const std::size_t got = std::fread(buffer.data(), 1, want, file.get());
        if (got == 0) {
            return false;
        }
        hash.add(std::string_view(buffer.data(), got));
    }
    return hash.text() == record;
}

std::string copyHash(const std::string& copyPath) {
    ForeignFile copy(copyPath, kLogCopyBytes);
    RunningHash hash;
    std::string buffer(64 * 1024, '\0');
    for (std::size_t got; (got = copy.read(buffer.data(), buffer.size())) > 0;) {
        hash.add(std::string_view(buffer.data(), got));
    }
    return TextHash(hash.text());
}

}  // namespace

std::string MergedFolderFor(const std::string& path) {
    const std::string name = FileNameOfPath(path);
    const std::size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    return JoinPath(FolderOfPath(path), stem + ".merged");
}

FoundCopies FindCopiesOf(const SyncFiles& files) {
    FoundCopies found;
    const std::string iniFolder = FolderOfPath(files.iniFile);
    const std::vector<std::string> names = ListFolder(iniFolder);
    found.ini = FindConflictCopiesAmong(names, iniFolder, FileNameOfPath(files.iniFile),
                                        files.settingsSection);
    if (!files.logFile.empty()) {
        const std::string logFolder = FolderOfPath(files.logFile);
        found.log = FindConflictCopiesAmong(logFolder == iniFolder ? names : ListFolder(logFolder),
                                            logFolder, FileNameOfPath(files.logFile),
                                            files.settingsSection);
    }
    return found;
}

std::string KeepAside(const std::string& path, const std::string& mergedFolder) {
    if (IsSymbolicLink(mergedFolder)) {
        throw std::system_error(std::make_error_code(std::errc::too_many_symbolic_link_levels),
                                mergedFolder + " is a symbolic link; the copy stays where it is");
    }
    MakeFolders(mergedFolder);
    const std::string name = FileNameOfPath(path);
    const std::size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : name.substr(dot);
    for (int n = 1; n < 1000; ++n) {
        const std::string target =
            JoinPath(mergedFolder, n == 1 ? name : stem + "." + std::to_string(n) + extension);
        if (MoveWithoutReplacing(path, target)) {
            return target;
        }
    }
    throw std::system_error(std::make_error_code(std::errc::file_exists),
                            "no free name in " + mergedFolder + " for " + name);
}

bool MergeLogFile(const std::string& logFile, const std::string& copyPath,
                  const std::vector<std::string>& writtenApart) {
    // What this merge made of the log is recorded beside the copy's place in the merged
    // folder before the log is replaced: a kill before the copy is kept aside, or another
    // machine that meets the copy after the merged log came to it, finds the log already
    // holding the merge and only keeps the copy aside.
    const std::string mergedFolder = MergedFolderFor(logFile);
    const auto refuse = [&](const ForeignFile& copy) {
        throw std::system_error(
            std::make_error_code(std::errc::invalid_argument),
            copyPath + " is " + ForeignRefusalText(copy.refusal(), kLogCopyBytes));
    };
    {
        ForeignFile copy(copyPath, kLogCopyBytes);
        if (!copy.open()) {
            refuse(copy);
        }
    }
    const std::string record = JoinPath(mergedFolder, ".log-" + copyHash(copyPath));
    if (const FileContents done = ReadWholeFile(record);
        done.exists && done.readable && startsAsRecorded(logFile, done.bytes)) {
        return false;
    }
    for (int attempt = 1;; ++attempt) {
        ForeignFile copy(copyPath, kLogCopyBytes);
        if (!copy.open()) {
            refuse(copy);
        }
        const FileIdentity before = IdentifyFile(logFile);
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> current(
            before.exists ? OpenForReading(logFile) : nullptr, &std::fclose);
        if (before.exists && !current) {
            throw std::system_error(errno, std::generic_category(), "cannot read " + logFile);
        }
        AtomicFileWriter out(logFile, LinkRule::FollowOwned);
        RunningHash written;
        const bool changed = mergeLogs(
            [&](char* buffer, std::size_t count) {
                return current ? std::fread(buffer, 1, count, current.get()) : std::size_t{0};
            },
            [&](char* buffer, std::size_t count) { return copy.read(buffer, count); },
            [&](std::string_view bytes) {
                written.add(bytes);
                out.write(bytes);
            },
            writtenApart);
        if (current && std::ferror(current.get())) {
            throw std::system_error(EIO, std::generic_category(), "cannot read " + logFile);
        }
        if (!changed) {
            return false;
        }
        if (IsSymbolicLink(mergedFolder)) {
            throw std::system_error(
                std::make_error_code(std::errc::too_many_symbolic_link_levels),
                mergedFolder + " is a symbolic link; the copy stays where it is");
        }
        MakeFolders(mergedFolder);
        ReplaceFileAtomically(record, {written.text()}, LinkRule::Replace);
        try {
            out.commit(before.exists ? &before : nullptr);
            return true;
        } catch (const FileChangedMeanwhile&) {
            // A line appended meanwhile: merge again with it.
            if (attempt == kAttempts) {
                throw;
            }
        }
    }
}

ConflictCopyWatch::ConflictCopyWatch(SyncFiles files) : m_files(std::move(files)) {}

bool ConflictCopyWatch::folderChanged() {
    const std::string iniFolder = FolderOfPath(m_files.iniFile);
    const FileIdentity ini = IdentifyFile(iniFolder);
    // The log's folder is most often the INI's: looked at once then.
    const std::string logFolder = m_files.logFile.empty() ? "" : FolderOfPath(m_files.logFile);
    const FileIdentity log = logFolder.empty()        ? FileIdentity{}
                             : logFolder == iniFolder ? ini
                                                      : IdentifyFile(logFolder);
    // A folder's time may keep whole seconds only; then every look reads it.
    const bool changed =
        !m_looked || ini != m_iniFolder || log != m_logFolder || ini.coarseTime || log.coarseTime;
    m_iniFolder = ini;
    m_logFolder = log;
    m_looked = true;
    return changed;
}
