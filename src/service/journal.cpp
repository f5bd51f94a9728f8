/*
 * Turns journal events into lines of text and back, and keeps the files those lines live in.
 * FormatJournalLine and ParseJournalLine are counterparts that share the escaping and number
 * helpers; ParseJournal runs the line parser over a whole file and keeps only events whose numbers
 * rise. RefreshJournals does this for a folder of journals, reusing what an earlier call parsed
 * while a file's identity is unchanged. Journal::append numbers new events above the known ones,
 * parses each line back as a check, then appends or, past the size limit, rewrites the file with
 * its newest part.
 */
#include "service/journal.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "base/clock.h"
#include "base/cp932.h"
#include "base/date_time.h"
#include "base/number_text.h"
#include "os/file_io.h"
#include "os/sync_files.h"
#include "service/conflict_names.h"
#include "service/ini_keys.h"
#include "service/version_vector.h"

namespace {

constexpr std::string_view kLineEnd = "\r\n";
// Keys of a line that are no INI key.
constexpr std::string_view kPointsBeforeKey = "PointsBefore";
constexpr std::string_view kSeenKey = "Seen";
constexpr std::string_view kLineKey = "Line";

// Read in both directions, by kindName and kindOf, so a kind added here is written and understood
// at once. Other has no entry: it is what both functions fall back to.
constexpr std::pair<JournalEventKind, std::string_view> kKindNames[] = {
    {JournalEventKind::Count, "count"}, {JournalEventKind::Undo, "undo"},
    {JournalEventKind::Reset, "reset"}, {JournalEventKind::Set, "set"},
    {JournalEventKind::Edit, "edit"},
};

std::string_view kindName(JournalEventKind kind) {
    for (const auto& [k, name] : kKindNames) {
        if (k == kind) {
            return name;
        }
    }
    return "other";
}

// An unknown name made of lower-case letters alone becomes Other, so its differences still count;
// an empty name, or one with a capital, digit or sign, is junk and fails the line. The unknown
// name itself is not kept: such an event formatted again says "other".
std::optional<JournalEventKind> kindOf(std::string_view name) {
    if (name.empty()) {
        return std::nullopt;
    }
    for (const auto& [kind, n] : kKindNames) {
        if (n == name) {
            return kind;
        }
    }
    for (const char c : name) {
        if (c < 'a' || c > 'z') {
            return std::nullopt;
        }
    }
    return JournalEventKind::Other;
}

// Tabs, line ends and other control bytes cannot stand in a field, nor '%' unescaped;
// every other byte (CP932's trail bytes are all above 0x3F) stays as it is.
std::string escaped(std::string_view bytes) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        // Without the cast, a CP932 byte above 0x7F would be negative where char is signed, and
        // would pass the test for control bytes below.
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F || b == '%') {
            out += '%';
            // High half first, always two digits: a tab becomes %09 and a percent sign %25.
            out += hex[b >> 4];
            out += hex[b & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

// Undoes escaped, and fails the whole field on a '%' without two hex digits after it. It takes any
// escaped byte, in either letter case, not just those that escaped would write.
std::optional<std::string> unescaped(std::string_view field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '%') {
            out += field[i];
            continue;
        }
        unsigned value = 0;
        // Both digits must lie inside the field: in "a%4" the '%' is at 1 and the size is 3, so 1
        // + 2 >= 3 and the field is refused.
        if (i + 2 >= field.size()) {
            return std::nullopt;
        }
        const auto [end, error] =
            std::from_chars(field.data() + i + 1, field.data() + i + 3, value, 16);
        // The end is compared as well because from_chars is content with one digit: "%4g" reads as
        // 4 and stops a character early.
        if (error != std::errc() || end != field.data() + i + 3) {
            return std::nullopt;
        }
        out += static_cast<char>(value);
        // Steps over the two digits; the loop's own ++i steps over the '%'.
        i += 2;
    }
    return out;
}

// Differences carry their sign, 5 as "+5" and -5 as "-5". Zero would be a plain "0", but the
// caller leaves zeros out.
std::string signedText(std::int64_t value) {
    return (value > 0 ? "+" : "") + std::to_string(value);
}

std::optional<std::int64_t> signedNumber(std::string_view text) {
    // The plus sign that signedText writes is taken off before the number is read; a number
    // without one is accepted too.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    return WholeDecimal<std::int64_t>(text);
}

// Reads exactly `count` digits from `at`; a sign, a blank or the end of the text inside that range
// gives nothing. With "2026-12", at 5 and count 2, it gives 12.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (i >= text.size() || text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// Splits at every tab and keeps empty fields, so "a", tab, tab, "b" gives three, and an empty line
// gives one empty field. The views point into the caller's line and must not outlive it.
std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    for (;;) {
        const std::size_t tab = line.find('\t');
        out.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) {
            return out;
        }
        line.remove_prefix(tab + 1);
    }
}

}  // namespace

std::string FormatJournalLine(const JournalEvent& event) {
    const std::optional<std::string> section = cp932::encode(event.section);
    if (!section) {
        throw std::runtime_error("the name " + event.section + " cannot be written in CP932");
    }
    // The four fields every line has, in the order ParseJournalLine expects them. The time goes in
    // as it is, without escaping, so it must already be in the journal's form.
    std::string line = std::to_string(event.seq) + '\t' + event.time + '\t' +
                       std::string(kindName(event.kind)) + '\t' + escaped(*section);
    const auto difference = [&](std::string_view key, std::int64_t value) {
        // A zero is left out, and the parser gets it back from the field's default of 0.
        if (value != 0) {
            line += '\t' + std::string(key) + '=' + signedText(value);
        }
    };
    difference(ini_key::NowPoint, event.nowPoint);
    difference(ini_key::AllClickCounter, event.allClickCounter);
    difference(ini_key::AllPointCounter, event.allPointCounter);
    // A count says its stamp even when it is the one before (two counts in one second):
    // it is the time of the history line the count wrote.
    if (event.stampBefore != event.stampAfter ||
        (event.kind == JournalEventKind::Count && !event.stampAfter.empty())) {
        // CP932 as the file holds it: a stamp is the INI's text.
        const auto stamp = [](const std::string& text) {
            return escaped(cp932::encode(text).value_or(text));
        };
        line += '\t' + std::string(ini_key::LastPointUpDateTime) + '=' + stamp(event.stampBefore) +
                '>' + stamp(event.stampAfter);
    }
    if (event.pointsBefore) {
        line += '\t' + std::string(kPointsBeforeKey) + '=' + std::to_string(*event.pointsBefore);
    }
    if (!event.seen.empty()) {
        line += '\t' + std::string(kSeenKey) + '=' + escaped(event.seen);
    }
    if (!event.line.empty()) {
        const std::optional<std::string> history = cp932::encode(event.line);
        // A history line that CP932 cannot hold is left out and the event is written without it,
        // unlike a section, which makes the call throw.
        if (history) {
            line += '\t' + std::string(kLineKey) + '=' + escaped(*history);
        }
    }
    line += kLineEnd;
    return line;
}

std::optional<JournalEvent> ParseJournalLine(std::string_view line) {
    const std::vector<std::string_view> parts = fields(line);
    // Number, time, kind and section are required; whatever follows them is optional.
    if (parts.size() < 4) {
        return std::nullopt;
    }
    JournalEvent event;
    const auto [end, error] =
        std::from_chars(parts[0].data(), parts[0].data() + parts[0].size(), event.seq);
    // The number must fill its field, so "7x" is refused. Zero is refused because firstSeq and
    // lastSeq return 0 for a journal without events.
    if (error != std::errc() || end != parts[0].data() + parts[0].size() || event.seq == 0 ||
        !JournalTimeToUtcMSecs(parts[1])) {
        return std::nullopt;
    }
    event.time = std::string(parts[1]);
    const std::optional<JournalEventKind> kind = kindOf(parts[2]);
    const std::optional<std::string> section = unescaped(parts[3]);
    if (!kind || !section || section->empty()) {
        return std::nullopt;
    }
    event.kind = *kind;
    event.section = cp932::decode(*section);
    for (std::size_t i = 4; i < parts.size(); ++i) {
        // Only the first '=' parts key from value. escaped leaves '=' alone, so a history line may
        // hold more of them and still come back whole.
        const std::size_t equals = parts[i].find('=');
        if (equals == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view key = parts[i].substr(0, equals);
        const std::string_view value = parts[i].substr(equals + 1);
        // Picks the member a difference belongs to; null means the key is none of the three
        // counters and the branches below look at it. A key that none of them knows is passed over
        // without failing the line, and a key given twice keeps its last value.
        std::int64_t* number = key == ini_key::NowPoint          ? &event.nowPoint
                               : key == ini_key::AllClickCounter ? &event.allClickCounter
                               : key == ini_key::AllPointCounter ? &event.allPointCounter
                                                                 : nullptr;
        if (number != nullptr) {
            const std::optional<std::int64_t> parsed = signedNumber(value);
            // Within 32 bits: every count is, and a larger one is no line of ours.
            if (!parsed || *parsed < -(std::int64_t{1} << 32) ||
                *parsed > (std::int64_t{1} << 32)) {
                return std::nullopt;
            }
            *number = *parsed;
        } else if (key == kPointsBeforeKey) {
            const std::optional<std::int64_t> parsed = signedNumber(value);
            // Checked against the 32-bit range first, as the value is narrowed to std::int32_t.
            if (!parsed || *parsed < INT32_MIN || *parsed > INT32_MAX) {
                return std::nullopt;
            }
            event.pointsBefore = static_cast<std::int32_t>(*parsed);
        } else if (key == kSeenKey) {
            const auto seen = unescaped(value);
            if (!seen) {
                return std::nullopt;
            }
            event.seen = *seen;
        } else if (key == kLineKey) {
            const auto history = unescaped(value);
            if (!history) {
                return std::nullopt;
            }
            event.line = cp932::decode(*history);
        } else if (key == ini_key::LastPointUpDateTime) {
            const std::size_t arrow = value.find('>');
            // Without a '>' the whole value lands in `before` and `after` stays empty, which
            // refuses the line: a stamp has to say both its sides, though either may be an empty
            // text.
            const auto before = unescaped(value.substr(0, arrow));
            const auto after = arrow == std::string_view::npos ? std::optional<std::string>()
                                                               : unescaped(value.substr(arrow + 1));
            if (!before || !after) {
                return std::nullopt;
            }
            event.stampBefore = cp932::decode(*before);
            event.stampAfter = cp932::decode(*after);
        }
    }
    return event;
}

std::string JournalTimeText(const LocalTime& t, int utcOffsetMinutes) {
    // The sign is taken off before the division; otherwise -90 minutes would give -1 and -30, a
    // minus in both parts, instead of "-01:30".
    const int offset = utcOffsetMinutes < 0 ? -utcOffsetMinutes : utcOffsetMinutes;
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", t.year, t.month,
                  t.day, t.hour, t.minute, t.second, utcOffsetMinutes < 0 ? '-' : '+', offset / 60,
                  offset % 60);
    return text;
}

std::string JournalTimeOfUtc(std::int64_t utcMSecs, int utcOffsetMinutes) {
    // The instant is shifted by the offset so that its fields read as the local clock: 01:15 UTC
    // with 540 minutes becomes 10:15, written with +09:00.
    LocalTime local = MSecsToLocalTime(utcMSecs + std::int64_t{utcOffsetMinutes} * 60'000);
    local.millisecond = 0;
    return JournalTimeText(local, utcOffsetMinutes);
}

std::optional<std::int64_t> JournalTimeToUtcMSecs(std::string_view text) {
    // 19 characters of clock reading and 6 of offset. The length is tested first, so the fixed
    // indexes here stay inside the text.
    if (text.size() != 25 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        text[13] != ':' || text[16] != ':' || (text[19] != '+' && text[19] != '-') ||
        text[22] != ':') {
        return std::nullopt;
    }
    const auto year = digits(text, 0, 4);
    const auto month = digits(text, 5, 2);
    const auto day = digits(text, 8, 2);
    const auto hour = digits(text, 11, 2);
    const auto minute = digits(text, 14, 2);
    const auto second = digits(text, 17, 2);
    const auto offsetHours = digits(text, 20, 2);
    const auto offsetMinutes = digits(text, 23, 2);
    // The offset gets its own limits here, since IsClockReading below is given only the date and
    // time.
    if (!year || !month || !day || !hour || !minute || !second || !offsetHours || !offsetMinutes ||
        *offsetHours > 23 || *offsetMinutes > 59) {
        return std::nullopt;
    }
    const LocalTime reading{*year, *month, *day, *hour, *minute, *second, 0};
    if (!IsClockReading(reading)) {
        return std::nullopt;
    }
    const std::int64_t local = LocalTimeToMSecs(reading);
    const std::int64_t offset = (std::int64_t{*offsetHours} * 60 + *offsetMinutes) * 60'000;
    // Local time is ahead of UTC for a plus offset, so it is taken away: 10:15 at +09:00 is 01:15
    // UTC, and 10:15 at -05:00 is 15:15 UTC.
    return text[19] == '+' ? local - offset : local + offset;
}

// A binary search, which relies on `events` rising by seq as ParseJournal leaves them. The pointer
// goes into the vector and holds only until that vector changes.
const JournalEvent* JournalContents::find(std::uint64_t seq) const {
    const auto at = std::lower_bound(
        events.begin(), events.end(), seq,
        [](const JournalEvent& event, std::uint64_t wanted) { return event.seq < wanted; });
    return at != events.end() && at->seq == seq ? &*at : nullptr;
}

JournalContents ParseJournal(std::string_view bytes) {
    JournalContents contents;
    std::size_t at = 0;
    std::size_t number = 0;
    while (at < bytes.size()) {
        const std::size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos) {
            break;  // torn: no line end yet
        }
        std::string_view line = bytes.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        at = end + 1;
        ++number;
        // Counts every line that has its end, bad ones too, so an append goes after junk lines and
        // not over them.
        contents.wholeLength = at;
        std::optional<JournalEvent> event = ParseJournalLine(line);
        if (event) {
            contents.highestSeq = std::max(contents.highestSeq, event->seq);
        }
        // The numbers only rise in a journal; a line that breaks the order is no event
        // we can place.
        if (event && event->seq > contents.lastSeq()) {
            contents.events.push_back(std::move(*event));
        } else if (!line.empty()) {
            // Empty lines are passed over without being listed, but `number` has counted them, so
            // the listed numbers match what an editor shows.
            contents.badLines.push_back(number);
        }
    }
    return contents;
}

std::string JournalFolderFor(const std::string& iniPath) {
    const std::size_t slash = iniPath.find_last_of("/\\");
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = iniPath.rfind('.');
    // A dot before the file name belongs to a folder: "a.b/count" gives "a.b/count.journal", while
    // "a.b/count.ini" gives the same by losing its ending.
    const std::size_t stemEnd = dot == std::string::npos || dot < nameStart ? iniPath.size() : dot;
    return iniPath.substr(0, stemEnd) + ".journal";
}

// Call it again with the same `set` and `versions` to read only what changed: both are rebuilt
// from this listing, so a journal that is gone or refused now drops out. The notes are those of
// this call alone; a journal reused unread brings none, so its bad lines are told once and not at
// each refresh.
void RefreshJournals(const std::string& folder, JournalSet& set,
                     std::map<std::string, FileIdentity>& versions) {
    set.notes.clear();
    set.copies.clear();
    std::map<std::string, JournalContents> fresh;
    std::map<std::string, FileIdentity> seen;
    for (const std::string& name : ListFolder(folder)) {
        // The size test leaves out a file named just ".log", which would have an empty machine
        // name.
        if (name.size() <= 4 || !name.ends_with(".log")) {
            continue;
        }
        const std::string machine = name.substr(0, name.size() - 4);
        const std::string path = JoinPath(folder, name);
        if (!IsMachineName(machine)) {
            // `<machine>.sync-conflict-….log` and the like: two writers of one journal.
            const std::size_t dot = name.find('.');
            const std::string stem = name.substr(0, dot);
            if (dot != std::string::npos && IsMachineName(stem) &&
                ClassifyConflictName(name, stem + ".log")) {
                set.copies.push_back(path);
            }
            continue;
        }
        // Taken before the file is read: if it changes in between, the older identity is the one
        // remembered, and the next refresh sees a difference and reads again.
        const FileIdentity identity = IdentifyFile(path);
        const auto known = versions.find(path);
        const auto held = set.byMachine.find(machine);
        // Earlier contents are reused only when the path was seen, its contents are still held and
        // the identity is equal. A coarse time cannot vouch for that, and a link goes on to
        // ForeignFile to be judged.
        if (known != versions.end() && held != set.byMachine.end() && identity.exists &&
            !identity.coarseTime && known->second == identity && !IsSymbolicLink(path)) {
            fresh[machine] = std::move(held->second);
            seen[path] = identity;
            continue;
        }
        ForeignFile file(path, kForeignJournalBytes);
        if (!file.open()) {
            // A file that went away after the listing is no news and gets no note.
            if (file.refusal() != ForeignRefusal::Missing) {
                set.notes.push_back(
                    {path, ForeignRefusalText(file.refusal(), kForeignJournalBytes)});
            }
            continue;
        }
        JournalContents contents;
        try {
            contents = ParseJournal(file.readAll());
        } catch (const std::system_error& e) {
            set.notes.push_back({path, e.what()});
            // Neither `fresh` nor `seen` gets an entry, so the next refresh tries this journal
            // again.
            continue;
        }
        // Bad lines cost only themselves; the journal's other events are still used.
        if (!contents.badLines.empty()) {
            std::string lines;
            for (const std::size_t line : contents.badLines) {
                lines += (lines.empty() ? "" : ", ") + std::to_string(line);
            }
            set.notes.push_back({path, "passed over lines that are no event: " + lines});
        }
        fresh[machine] = std::move(contents);
        seen[path] = identity;
    }
    set.byMachine = std::move(fresh);
    versions = std::move(seen);
}

JournalSet ReadJournals(const std::string& folder) {
    JournalSet set;
    // Starts empty, so no identity matches and every journal is read.
    std::map<std::string, FileIdentity> versions;
    RefreshJournals(folder, set, versions);
    return set;
}

// The path is built from the members, since the parameters have been moved from by then; this
// needs m_folder and m_machine declared before m_path.
Journal::Journal(std::string folder, std::string machine)
    : m_folder(std::move(folder)),
      m_machine(std::move(machine)),
      m_path(JoinPath(m_folder, m_machine + ".log")) {
    // The same test by which RefreshJournals picks journals, so that a journal written under this
    // name is also found by the readers.
    if (!IsMachineName(m_machine)) {
        throw std::invalid_argument("not a machine name: " + m_machine);
    }
}

// A journal that is missing or refused gives empty contents, where append throws on a refusal; an
// error while reading still reaches the caller.
JournalContents Journal::read() const {
    ForeignFile file(m_path, kForeignJournalBytes);
    return file.open() ? ParseJournal(file.readAll()) : JournalContents{};
}

// With `known` given, the caller's contents stand for the file and it is not read first, so they
// must match what is on the disk: wholeLength is where the new lines go. They are brought up to
// date after the write.
std::uint64_t Journal::append(std::vector<JournalEvent> events, std::uint64_t heldByIni,
                              JournalContents* known) {
    MakeFolders(m_folder);
    // The whole journal, small by its bound: the next number must be above every one in
    // it, and the whole lines end where a torn last line begins. Closed before it is
    // written: Windows replaces no file that is open.
    std::string bytes;
    JournalContents read;
    if (known == nullptr) {
        {
            ForeignFile file(m_path, kForeignJournalBytes);
            // Only a missing file counts as an empty journal. Any other refusal stops here, before
            // something is written.
            if (!file.open() && file.refusal() != ForeignRefusal::Missing) {
                throw std::system_error(
                    std::make_error_code(std::errc::invalid_argument),
                    m_path + " is " + ForeignRefusalText(file.refusal(), kForeignJournalBytes));
            }
            bytes = file.open() ? file.readAll() : std::string();
        }
        read = ParseJournal(bytes);
        known = &read;
    }
    // With 7 as the highest number in the journal and 9 in the INI, two events become 10 and 11,
    // and 11 is returned. With no events the higher of the two numbers comes back.
    std::uint64_t seq = std::max(known->highestSeq, heldByIni);
    std::string lines;
    for (JournalEvent& event : events) {
        event.seq = ++seq;
        // Every line is formatted and checked before the first is written, so one bad event throws
        // with the file and `known` as they were.
        const std::string line = FormatJournalLine(event);
        // A line no reader could take back would be a count lost to every machine.
        if (!ParseJournalLine(std::string_view(line).substr(0, line.size() - kLineEnd.size()))) {
            throw std::system_error(std::make_error_code(std::errc::invalid_argument),
                                    "not a journal line: " + line);
        }
        lines += line;
    }
    // Measured in whole lines, so a torn tail does not count. The limit is twice what a trim
    // keeps, which leaves room for many plain appends between two rewrites.
    if (known->wholeLength + lines.size() <= kJournalLimitBytes) {
        AppendDurably(m_path, known->wholeLength, lines);
        known->wholeLength += lines.size();
        known->highestSeq = seq;
        for (JournalEvent& event : events) {
            known->events.push_back(std::move(event));
        }
        return seq;
    }
    // Full: the newest lines that fit stay, with the new ones, in one atomic replace.
    if (bytes.empty()) {
        ForeignFile file(m_path, kForeignJournalBytes);
        bytes = file.open() ? file.readAll() : std::string();
    }
    // Leaves out a torn last line, which would otherwise run together with the first new one.
    // `kept` is a view into `bytes`, which must stay unchanged until the replace is done.
    std::string_view kept = std::string_view(bytes).substr(0, known->wholeLength);
    while (kept.size() + lines.size() > kJournalKeepBytes) {
        const std::size_t newline = kept.find('\n');
        kept = newline == std::string_view::npos ? std::string_view() : kept.substr(newline + 1);
    }
    ReplaceFileAtomically(m_path, {kept, lines}, LinkRule::Replace);
    *known = ParseJournal(std::string(kept) + lines);
    return seq;
}
