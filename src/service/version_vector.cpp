/*
 * Turns the merged key's text into a version vector (the highest event number held per machine)
 * and back, and stores beside it what the counts were at that moment. After the `machine:number`
 * entries come the lifetime totals, the points of each named slot and a checksum, each behind its
 * own mark. The parser passes over those extra entries because they contain no colon.
 * WriteVersionVector takes the counts from the batch, so it or RefreshCountsCheck must run after
 * the counts change; the AsWritten functions later tell whether and how they have moved since.
 */
#include "service/version_vector.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "base/ascii_text.h"
#include "base/number_text.h"
#include "base/text_hash.h"
#include "os/ini_file.h"
#include "service/ini_keys.h"
#include "service/state_file.h"

namespace {}  // namespace

// The allowed characters exclude the comma, the colon and the three marks, so a name can stand in
// the key's text without escaping.
bool IsMachineName(std::string_view name) {
    return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               c == '-' || c == '_';
    });
}

// Bad entries are dropped one by one and the rest still count; a machine named twice keeps its
// larger number. "pc:3, lap:x,pc:5,=12/340" gives only pc at 5: "x" is no number and the last
// entry has no colon.
VersionVector ParseVersionVector(std::string_view text) {
    VersionVector vector;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view entry = TrimmedBlanks(text.substr(0, comma));
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        const std::size_t colon = entry.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        const std::string_view machine = TrimmedBlanks(entry.substr(0, colon));
        const std::string_view number = TrimmedBlanks(entry.substr(colon + 1));
        std::uint64_t seq = 0;
        const auto [end, error] =
            std::from_chars(number.data(), number.data() + number.size(), seq);
        // from_chars stops at the first character that is no digit, so the `end` test is what
        // rejects "12x"; a number too large for 64 bits arrives as an error.
        if (!IsMachineName(machine) || number.empty() || error != std::errc() ||
            end != number.data() + number.size()) {
            continue;
        }
        std::uint64_t& held = vector[std::string(machine)];
        held = std::max(held, seq);
    }
    // Zero means the same as an absent machine, as EventsHeld answers, so such entries are not
    // kept.
    std::erase_if(vector, [](const auto& entry) { return entry.second == 0; });
    return vector;
}

std::string FormatVersionVector(const VersionVector& vector) {
    std::string text;
    for (const auto& [machine, seq] : vector) {
        if (seq == 0) {
            continue;
        }
        if (!text.empty()) {
            text += ',';
        }
        text += machine + ':' + std::to_string(seq);
    }
    return text;
}

// Takes the larger number per machine and never lowers one: {a:5} raised by {a:3, b:7} becomes
// {a:5, b:7}. Repeating it changes nothing.
void RaiseVersionVector(VersionVector& into, const VersionVector& other) {
    for (const auto& [machine, seq] : other) {
        std::uint64_t& held = into[machine];
        held = std::max(held, seq);
    }
}

std::uint64_t EventsHeld(const VersionVector& vector, const std::string& machine) {
    const auto at = vector.find(machine);
    return at == vector.end() ? 0 : at->second;
}

namespace {

const std::string& mergedKey() {
    static const std::string key(ini_key::Merged);
    return key;
}

}  // namespace

VersionVector ReadVersionVector(IniBatch& ini, const std::string& section) {
    return ParseVersionVector(ini.ReadString(section, mergedKey(), ""));
}

namespace {

constexpr char kCheckMark = '#';
constexpr char kTotalsMark = '=';
constexpr char kSlotMark = '@';

// Four hex digits of a name: enough to tell a renamed slot from its old action.
std::string nameTag(const std::string& name) {
    // Case is folded first, so a rename that changes only the case of ASCII letters keeps the tag.
    return TextHash(FoldAsciiCase(name)).substr(0, 4);
}

// The entries of the key's text, trimmed.
std::vector<std::string_view> entriesOf(std::string_view text) {
    // The views point into the caller's text, which must outlive them. "a,,b," gives "a", an empty
    // entry and "b", so callers must expect empty ones.
    std::vector<std::string_view> entries;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        entries.push_back(TrimmedBlanks(text.substr(0, comma)));
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    return entries;
}

}  // namespace

// With pc at 5, totals of 12 clicks and 340 points, and 15 points in a named slot 0, the key reads
// "pc:5,=12/340,@0=15~TTTT,#CCCCCCCC", where T is the name's tag and C the check. Unnamed slots
// get no entry.
void WriteVersionVector(IniBatch& ini, const std::string& section, const VersionVector& vector) {
    const std::string text = FormatVersionVector(vector);
    // An empty vector on a file without the key stays without it: such a file behaves
    // exactly as before.
    if (text.empty() && ini.ReadString(section, mergedKey(), "") == "") {
        return;
    }
    const LifetimeTotals totals = TotalsOf(ini, section);
    std::string written = text + (text.empty() ? "" : ",") + kTotalsMark +
                          std::to_string(totals.clicks) + '/' + std::to_string(totals.points);
    for (int i = 0; i < SlotCount; ++i) {
        const std::string name = ini.ReadString(section, std::string(ActionNameKey(i)), "");
        if (!name.empty()) {
            // The mark is made a string first: adding two plain chars would sum their codes as
            // integers.
            written += ',' + std::string(1, kSlotMark) + std::to_string(i) + '=' +
                       std::to_string(ini.ReadInteger(name, std::string(ini_key::NowPoint), 0)) +
                       '~' + nameTag(name);
        }
    }
    // The check does not cover this key itself, so storing it leaves it valid. It goes last
    // because CountsAsWritten reads from the last '#' to the end of the text.
    WriteStringIfChanged(ini, section, mergedKey(),
                         written + ',' + kCheckMark + LowerHex(CountsCheck(ini, section), 8));
}

// Parsing drops the old totals, points and check, so they are replaced rather than doubled while
// the machines' numbers stay.
void RefreshCountsCheck(IniBatch& ini, const std::string& section) {
    WriteVersionVector(ini, section, ReadVersionVector(ini, section));
}

// Hashes the raw text of the counts, not their values, so "5" edited to "05" counts as a change;
// so does renaming a slot.
std::uint32_t CountsCheck(IniBatch& ini, const std::string& section) {
    // FNV-1a over "key=text" lines: cheap, and the same on every system.
    std::uint32_t hash = 2166136261u;
    const auto add = [&](const std::string& text) {
        for (const char c : text) {
            // Without the cast, bytes above 127 would be negative where plain char is signed and
            // give another hash there. The unsigned product wraps by design.
            hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
        }
        hash = (hash ^ '\n') * 16777619u;
    };
    const std::string clicks(ini_key::AllClickCounter);
    const std::string points(ini_key::AllPointCounter);
    const std::string nowPoint(ini_key::NowPoint);
    add(clicks + "=" + ini.ReadString(section, clicks, ""));
    add(points + "=" + ini.ReadString(section, points, ""));
    for (int i = 0; i < SlotCount; ++i) {
        const std::string name = ini.ReadString(section, std::string(ActionNameKey(i)), "");
        if (!name.empty()) {
            add(name + "=" + ini.ReadString(name, nowPoint, ""));
        }
    }
    return hash;
}

LifetimeTotals TotalsOf(IniBatch& ini, const std::string& section) {
    return {ini.ReadInteger(section, std::string(ini_key::AllClickCounter), 0),
            ini.ReadInteger(section, std::string(ini_key::AllPointCounter), 0)};
}

// For "=12/340" the slash is at 3, giving "12" and "340". An entry that does not read as two
// numbers is passed over; nothing is returned when none does.
std::optional<LifetimeTotals> TotalsAsWritten(IniBatch& ini, const std::string& section) {
    const std::string text = ini.ReadString(section, mergedKey(), "");
    for (const std::string_view entry : entriesOf(text)) {
        const std::size_t slash = entry.find('/');
        if (entry.empty() || entry.front() != kTotalsMark || slash == std::string_view::npos) {
            continue;
        }
        const auto clicks = WholeDecimal<std::int32_t>(entry.substr(1, slash - 1));
        const auto points = WholeDecimal<std::int32_t>(entry.substr(slash + 1));
        if (clicks && points) {
            return LifetimeTotals{*clicks, *points};
        }
    }
    return std::nullopt;
}

std::optional<std::int32_t> PointsAsWritten(IniBatch& ini, const std::string& section, int slot) {
    const std::string name = ini.ReadString(section, std::string(ActionNameKey(slot)), "");
    if (name.empty()) {
        return std::nullopt;
    }
    // The '=' belongs to the prefix so that slot 1 does not match "@10=". The tag must match as
    // well: after a rename the stored points belong to another action and nothing is returned.
    const std::string prefix = std::string(1, kSlotMark) + std::to_string(slot) + '=';
    const std::string text = ini.ReadString(section, mergedKey(), "");
    for (const std::string_view entry : entriesOf(text)) {
        const std::size_t tilde = entry.find('~');
        if (!entry.starts_with(prefix) || tilde == std::string_view::npos ||
            entry.substr(tilde + 1) != nameTag(name)) {
            continue;
        }
        return WholeDecimal<std::int32_t>(entry.substr(prefix.size(), tilde - prefix.size()));
    }
    return std::nullopt;
}

// Three answers: true while the check matches the present counts, false once they or a slot's name
// differ, and nothing when the key holds no readable check. Callers must keep the last two apart.
std::optional<bool> CountsAsWritten(IniBatch& ini, const std::string& section) {
    const std::string text = ini.ReadString(section, mergedKey(), "");
    const std::size_t mark = text.rfind(kCheckMark);
    if (mark == std::string::npos) {
        return std::nullopt;
    }
    std::string_view check = std::string_view(text).substr(mark + 1);
    while (!check.empty() && (check.back() == ' ' || check.back() == '\t')) {
        check.remove_suffix(1);
    }
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(check.data(), check.data() + check.size(), value, 16);
    // Exactly eight digits, as LowerHex pads them on writing; a check cut short is treated as
    // absent, not as a mismatch.
    if (check.size() != 8 || error != std::errc() || end != check.data() + check.size()) {
        return std::nullopt;
    }
    return value == CountsCheck(ini, section);
}
