#include "report/report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <system_error>
#include <unistd.h>
#include <unordered_map>

#include "base/clock.h"
#include "base/cp932.h"
#include "base/language.h"
#include "os/file_io.h"
#include "os/ini_file.h"
#include "report/report_page.h"
#include "report/tally.h"
#include "service/state_file.h"

namespace {

constexpr std::size_t ChunkSize = 1 << 20;
// A longer line is none the program wrote; it is skipped without being held.
constexpr std::size_t MaxLineBytes = 64 * 1024;
constexpr std::size_t NamesKeptDecoded = 1024;

std::string folderOf(const std::string& path) {
    // Windows paths may use either separator.
#ifdef _WIN32
    const auto slash = path.find_last_of("/\\");
#else
    const auto slash = path.rfind('/');
#endif
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string encoded(const std::string& utf8) {
    // A name the INI gave us came from CP932 bytes (odd bytes are carried through the
    // private-use area), so it always encodes back to those bytes.
    return cp932::encode(utf8).value_or(std::string());
}

const char* kindText(const LogLine& line) {
    switch (line.kind) {
        case LineKind::Count:
            return line.goal ? Tr("目標達成") : Tr("カウント");
        case LineKind::Undo:
            return Tr("取り消し");
        case LineKind::Reset:
            return Tr("リセット");
        case LineKind::Registration:
            return Tr("登録・修正");
        case LineKind::Deletion:
            return Tr("削除");
        case LineKind::Restore:
            return Tr("バックアップから復元");
    }
    return "";
}

// One CSV field. Names and messages are the user's text: one that starts like a formula
// is led by an apostrophe, so a spreadsheet shows it instead of running it.
void appendCsvField(std::string& row, std::string_view text, bool userText) {
    const bool formula = userText && !text.empty() &&
                         (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@' ||
                          text[0] == '\t' || text[0] == '\r');
    const bool quote = formula || text.find_first_of(",\"\r\n") != std::string_view::npos;
    if (!quote) {
        row += text;
        return;
    }
    row += '"';
    if (formula) {
        row += '\'';
    }
    for (const char c : text) {
        if (c == '"') {
            row += '"';
        }
        row += c;
    }
    row += '"';
}

// Streams the log through the parser and the tally, writing each readable line to the
// CSV as it goes.
class LogPass {
public:
    LogPass(ReportTally& tally, AtomicFileWriter& csv) : m_tally(tally), m_csv(csv) {}

    void line(std::string_view bytes) {
        if (!bytes.empty() && bytes.back() == '\r') {
            bytes.remove_suffix(1);
        }
        const auto parsed = parseLogLine(bytes, m_tally.known());
        if (!parsed) {
            m_tally.skip();
            return;
        }
        m_tally.add(*parsed);
        writeCsv(*parsed);
    }

    void finish() { m_csv.write(m_rows); }

private:
    const std::string& decodedName(std::string_view nameBytes) {
        // Only the first names are kept decoded: those are the registered ones and the
        // everyday others, while a log of countless one-off names must not hold a
        // second copy of each.
        const std::size_t index = m_tally.actionIndex(nameBytes);
        if (index >= NamesKeptDecoded) {
            m_uncached = cp932::decode(nameBytes);
            return m_uncached;
        }
        if (index >= m_names.size()) {
            m_names.resize(index + 1);
        }
        if (m_names[index].empty() && !nameBytes.empty()) {
            m_names[index] = cp932::decode(nameBytes);
        }
        return m_names[index];
    }

    const std::string& decodedMessage(std::string_view bytes) {
        // Messages repeat (empty, the fixed ones, a few goal messages).
        auto found = m_messages.find(std::string(bytes));
        if (found == m_messages.end()) {
            if (m_messages.size() > 256) {
                m_messages.clear();
            }
            found = m_messages.emplace(std::string(bytes), cp932::decode(bytes)).first;
        }
        return found->second;
    }

    void writeCsv(const LogLine& line) {
        m_rows.append(line.dateText.substr(0, 10));
        m_rows += ',';
        m_rows.append(line.dateText.substr(11, 8));
        m_rows += ',';
        appendCsvField(m_rows, decodedName(line.name), true);
        m_rows += ',';
        m_rows += std::to_string(line.oldPoints);
        m_rows += ',';
        m_rows += std::to_string(line.newPoints);
        m_rows += ',';
        m_rows += kindText(line);
        m_rows += ',';
        if (!line.message.empty()) {
            appendCsvField(m_rows, decodedMessage(line.message), true);
        }
        m_rows += "\r\n";
        if (m_rows.size() >= ChunkSize) {
            m_csv.write(m_rows);
            m_rows.clear();
        }
    }

    ReportTally& m_tally;
    AtomicFileWriter& m_csv;
    std::string m_rows;
    std::vector<std::string> m_names;
    std::string m_uncached;
    std::unordered_map<std::string, std::string> m_messages;
};

// Reads `file` in chunks and hands each line (without its LF) to `pass`. A last line
// without a line end was cut short and is skipped.
void readLines(std::FILE* file, const std::string& path, LogPass& pass, ReportTally& tally) {
    std::vector<char> chunk(ChunkSize);
    std::string carry;
    bool overlong = false;
    for (;;) {
        const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), file);
        if (n == 0) {
            if (std::ferror(file)) {
                throw ReportReadError(path, errno);
            }
            break;
        }
        std::string_view data(chunk.data(), n);
        while (!data.empty()) {
            const std::size_t end = data.find('\n');
            if (end == std::string_view::npos) {
                if (!overlong) {
                    carry.append(data);
                    if (carry.size() > MaxLineBytes) {
                        overlong = true;
                        carry.clear();
                        carry.shrink_to_fit();
                    }
                }
                break;
            }
            if (overlong) {
                tally.skip();
                overlong = false;
            } else if (carry.empty()) {
                pass.line(data.substr(0, end));
            } else {
                carry.append(data.substr(0, end));
                pass.line(carry);
                carry.clear();
            }
            data.remove_prefix(end + 1);
        }
    }
    if (overlong || !carry.empty()) {
        tally.skip();
    }
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

ReportReadError::ReportReadError(const std::string& path, int error)
    : std::runtime_error(TrFormat("%s を読めません (%s)", {path, std::strerror(error)})) {}

ReportWriteError::ReportWriteError(const std::string& path, const std::string& reason)
    : std::runtime_error(TrFormat("%s に書き込めません (%s)", {path, reason})) {}

ReportFiles reportFilesFor(const std::string& logFileName) {
    const std::string folder = folderOf(logFileName);
    return {folder + "plaudex-report.html", folder + "plaudex-report.csv"};
}

ReportInput reportInputFrom(const RewardSlots& slots, bool historyOn,
                            const std::string& logFileName, int dayStartHour) {
    ReportInput input;
    input.logFileName = logFileName;
    input.historyOn = historyOn;
    input.dayStartHour = dayStartHour;
    input.now = currentClock().now();
    for (const RewardSlot& slot : slots) {
        input.slots.push_back({encoded(slot.name), encoded(slot.goalMessage)});
    }
    return input;
}

ReportInput reportInputFromFiles(const AppFiles& files) {
    Settings settings;
    IniBatch ini(files.iniFileName);
    LoadSettingsFrom(settings, ini, files.sectionName);
    RewardSlots slots;
    LoadSlotsFrom(slots, settings, ini);
    return reportInputFrom(slots, settings.clickHistory, files.logFileName, settings.dayStartHour);
}

namespace {

// Writes one report file whole or not at all. A link in its place is replaced, never
// written through: a planted plaudex-report.html -> ~/.bashrc must not make us
// overwrite the user's file.
void writeReportFile(const std::string& path, const std::function<void(AtomicFileWriter&)>& fill) {
    try {
        AtomicFileWriter file(path, LinkRule::Replace);
        fill(file);
        file.commit();
    } catch (const std::system_error& e) {
        throw ReportWriteError(path, e.what());
    }
}

}  // namespace

ReportFiles buildReport(const ReportInput& input) {
    const ReportFiles files = reportFilesFor(input.logFileName);
    EnsureParentFolder(files.html);
    // What an interrupted report left behind; a report running elsewhere keeps its own.
    RemoveStaleTemporaries(files.html, LinkRule::Replace);
    RemoveStaleTemporaries(files.csv, LinkRule::Replace);
    ReportTally tally(input.slots, input.dayStartHour);

    bool logFound = false;
    writeReportFile(files.csv, [&](AtomicFileWriter& csv) {
        // The byte-order mark tells spreadsheet programs the file is UTF-8.
        csv.write(std::string("\xEF\xBB\xBF") +
                  Tr("日付,時刻,アクション,前のポイント,後のポイント,種類,メッセージ") + "\r\n");
        // Plain stdio, unbuffered: the reader keeps its own chunk, and this reads the
        // same on every system.
        std::unique_ptr<std::FILE, FileCloser> log(OpenForReading(input.logFileName));
        if (!log && errno != ENOENT) {
            throw ReportReadError(input.logFileName, errno);
        }
        logFound = log != nullptr;
        if (log) {
            std::setvbuf(log.get(), nullptr, _IONBF, 0);
            LogPass pass(tally, csv);
            readLines(log.get(), input.logFileName, pass, tally);
            pass.finish();
        }
    });

    PageFacts facts;
    facts.logFound = logFound;
    facts.historyOn = input.historyOn;
    facts.csvName = "plaudex-report.csv";
    facts.now = input.now ? *input.now : currentClock().now();
    writeReportFile(files.html, [&](AtomicFileWriter& page) {
        writeReportPage(tally, facts, [&page](std::string_view bytes) { page.write(bytes); });
    });
    return files;
}
