#include "service/log_merge.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <unordered_map>

bool LogLineReader::next(std::string& line, std::string& end) {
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

namespace {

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

// A line stands for itself by a hash of its bytes: two versions of years of history fit
// in memory that way, and no two lines of a log are told apart by chance in practice.
std::uint64_t hashOf(std::string_view line) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : line) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    return hash;
}

using Counts = std::unordered_map<std::uint64_t, std::uint32_t>;

Counts countLines(const OpenLog& open) {
    Counts counts;
    if (!open) {
        return counts;
    }
    LogLineReader reader(open());
    std::string line;
    std::string end;
    while (reader.next(line, end)) {
        ++counts[hashOf(line)];
    }
    return counts;
}

// How many journaled changes of earlier versions wrote each line of a version (by the
// start of the line they wrote), by the line's hash.
Counts changesWriting(const OpenLog& open, const std::vector<std::string>& eventLines) {
    Counts counts;
    if (eventLines.empty() || !open) {
        return counts;
    }
    // By the line's time first: a day of lines is far fewer than the journals' changes.
    std::unordered_map<std::string_view, std::vector<std::string_view>> byTime;
    for (const std::string& line : eventLines) {
        byTime[std::string_view(line).substr(0, 19)].push_back(line);
    }
    LogLineReader reader(open());
    std::string line;
    std::string end;
    while (reader.next(line, end)) {
        const auto at = byTime.find(std::string_view(line).substr(0, 19));
        const std::uint64_t hash = hashOf(line);
        if (at == byTime.end() || counts.count(hash) != 0) {
            continue;
        }
        std::uint32_t n = 0;
        for (const std::string_view start : at->second) {
            n += line.starts_with(start) ? 1 : 0;
        }
        counts[hash] = n;
    }
    return counts;
}

// One side of the merge: its next line and the time it sorts by (its own, or that of the
// line before when it has none).
struct LogSide {
    explicit LogSide(ReadSome read) : reader(std::move(read)) {}
    LogLineReader reader;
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

ReadSome nothing() {
    return [](char*, std::size_t) { return std::size_t{0}; };
}

// The journals' whole lines as a version of their own, in the order of their times.
OpenLog journalVersion(const std::vector<std::string>& whole) {
    auto bytes = std::make_shared<std::string>();
    std::vector<std::string> lines = whole;
    std::stable_sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
        return a.substr(0, 19) < b.substr(0, 19);
    });
    for (const std::string& line : lines) {
        *bytes += line + "\r\n";
    }
    return [bytes] {
        return [bytes, at = std::size_t{0}](char* buffer, std::size_t count) mutable {
            const std::size_t n = std::min(count, bytes->size() - at);
            std::copy_n(bytes->data() + at, n, buffer);
            at += n;
            return n;
        };
    };
}

}  // namespace

bool MergeLogVersions(const OpenLog& current, const OpenLog& copy, const JournaledLines& journaled,
                      const std::function<void(std::string_view)>& write) {
    const OpenLog journal = journalVersion(journaled.whole);
    const Counts inCurrent = countLines(current);
    const Counts inCopy = countLines(copy);
    const Counts inJournals = countLines(journal);
    Counts started = changesWriting(current, journaled.starts);
    for (const auto& [hash, n] : changesWriting(copy, journaled.starts)) {
        started.emplace(hash, n);
    }
    // How often each line stays: as often as the version holding it most holds it; where
    // more changes of earlier versions wrote it, once for each the two versions show; and
    // at least once for each change a journal says wrote it whole.
    Counts budget;
    bool adds = false;
    const auto countOf = [](const Counts& counts, std::uint64_t hash) -> std::uint32_t {
        const auto at = counts.find(hash);
        return at == counts.end() ? 0 : at->second;
    };
    for (const Counts* side : {&inCurrent, &inCopy, &inJournals}) {
        for (const auto& [hash, n] : *side) {
            if (budget.count(hash) != 0) {
                continue;
            }
            const std::uint32_t here = countOf(inCurrent, hash);
            const std::uint32_t there = countOf(inCopy, hash);
            budget[hash] = std::max({here, there, std::min(countOf(started, hash), here + there),
                                     countOf(inJournals, hash)});
            adds = adds || budget[hash] > here;
        }
    }
    if (!adds) {
        return false;
    }
    LogSide a(current ? current() : nothing());
    LogSide b(copy ? copy() : nothing());
    LogSide c(journal());
    a.advance();
    b.advance();
    c.advance();
    bool needsEnd = false;
    while (a.has || b.has || c.has) {
        // The earliest in time; on a tie the current version, then the copy.
        LogSide* side = a.has ? &a : b.has ? &b : &c;
        for (LogSide* other : {&b, &c}) {
            if (other->has && other->time < side->time) {
                side = other;
            }
        }
        std::uint32_t& left = budget[hashOf(side->line)];
        if (left > 0) {
            --left;
            // A last line without its end gets one once another follows it.
            if (needsEnd) {
                write("\r\n");
            }
            write(side->line);
            write(side->end);
            needsEnd = side->end.empty();
        }
        side->advance();
    }
    return true;
}
