/*
 * Decides whether a file name in a folder is a copy that a sync tool set aside after two machines
 * changed the same file. ClassifyConflictName cuts the original's stem and extension off the
 * candidate and hands the middle to one matcher per tool, which consumes it piece by piece from a
 * string_view. Two of the patterns are also ordinary names, so their result is marked ambiguous.
 * FindConflictCopiesAmong settles those by looking on disk for a program of that name and, inside
 * the INI, for the settings section. Nothing is kept between calls.
 */
#include "service/conflict_names.h"

#include <algorithm>

#include "base/ascii_text.h"
#include "os/file_io.h"
#include "os/ini_file.h"
#include "os/sync_files.h"
#include "service/ini_keys.h"
#include "service/merge_on_disk.h"

namespace {

// Compares plain ASCII instead of calling std::isdigit, which is undefined for negative char
// values; names can hold UTF-8 bytes.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool sameText(std::string_view a, std::string_view b, bool ignoreCase) {
    return ignoreCase ? SameIgnoringAsciiCase(a, b) : a == b;
}

// Consumes `prefix` from the front of `text`.
bool take(std::string_view& text, std::string_view prefix) {
    // On a mismatch `text` stays untouched, so a caller may try another prefix on the same view,
    // as isDropbox does with " (" and then " ".
    if (!text.starts_with(prefix)) {
        return false;
    }
    text.remove_prefix(prefix.size());
    return true;
}

// Consumes `count` digits.
bool takeDigits(std::string_view& text, std::size_t count) {
    // The size test must come first, or begin() + count could run past the end. Exactly `count`
    // digits are taken and a further digit stays in `text`, so the caller has to check what
    // follows.
    if (text.size() < count || !std::all_of(text.begin(), text.begin() + count, isDigit)) {
        return false;
    }
    text.remove_prefix(count);
    return true;
}

// A small positive number without a leading zero, within `max`.
bool isNumberUpTo(std::string_view text, int min, int max) {
    // Three digits at most, so std::stoi below can neither overflow nor throw. The leading-zero
    // test refuses "0" as well as "01".
    if (text.empty() || text.size() > 3 || text.front() == '0' ||
        !std::all_of(text.begin(), text.end(), isDigit)) {
        return false;
    }
    const int value = std::stoi(std::string(text));
    return value >= min && value <= max;
}

// ".sync-conflict-20261214-101500" and "-ABCDEF1" when the device is named (Syncthing's
// short device ID: seven of A-Z and 2-7).
bool isSyncthing(std::string_view middle) {
    if (!take(middle, ".sync-conflict-") || !takeDigits(middle, 8) || !take(middle, "-") ||
        !takeDigits(middle, 6)) {
        return false;
    }
    // Older versions stop after the time; anything that does follow must be a hyphen and exactly
    // seven characters.
    if (middle.empty()) {
        return true;
    }
    return take(middle, "-") && middle.size() == 7 &&
           std::all_of(middle.begin(), middle.end(),
                       [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

// Checks only the shape 4-2-2, so 2026-99-99 passes. A failure midway leaves `text` partly
// consumed; callers give up at once then.
bool takeIsoDate(std::string_view& text) {
    return takeDigits(text, 4) && take(text, "-") && takeDigits(text, 2) && take(text, "-") &&
           takeDigits(text, 2);
}

// " (Ann's conflicted copy 2026-12-14)", " (Ann's conflicted copy 2026-12-14 (1))" or
// "… 2026-12-14 1)"; the apostrophe may be the typographic one.
bool isDropbox(std::string_view middle) {
    if (!take(middle, " (") || !middle.ends_with(")")) {
        return false;
    }
    middle.remove_suffix(1);
    for (const std::string_view marker : {std::string_view("'s conflicted copy "),
                                          std::string_view("\xE2\x80\x99s conflicted copy ")}) {
        const std::size_t at = middle.find(marker);
        // With the marker at 0 nobody is named before it, so this is no match; the other spelling
        // of the apostrophe is still tried.
        if (at == std::string_view::npos || at == 0) {
            continue;
        }
        std::string_view rest = middle.substr(at + marker.size());
        if (!takeIsoDate(rest)) {
            return false;
        }
        if (rest.empty()) {
            return true;
        }
        // For "2026-12-14 (1))" the outer bracket is gone already and `rest` is " (1)": taking "
        // (" and the last ")" leaves "1". For "2026-12-14 1)" `rest` is " 1", which the line after
        // this block handles.
        if (take(rest, " (") && rest.ends_with(")")) {
            rest.remove_suffix(1);
            return isNumberUpTo(rest, 1, 999);
        }
        return take(rest, " ") && isNumberUpTo(rest, 1, 999);
    }
    return false;
}

// " (conflicted copy 2026-12-14 101500)" or with a user: " (conflicted copy ann
// 2026-12-14 101500)"; "_conflict-20261214-101500" of the older clients.
bool isNextcloud(std::string_view middle) {
    std::string_view old = middle;
    if (take(old, "_conflict-")) {
        return takeDigits(old, 8) && take(old, "-") && takeDigits(old, 6) && old.empty();
    }
    if (!take(middle, " (conflicted copy ") || !middle.ends_with(")")) {
        return false;
    }
    middle.remove_suffix(1);
    // The date and time are the last 17 characters; a user's name may stand before them.
    constexpr std::size_t stampLength = 17;
    if (middle.size() < stampLength) {
        return false;
    }
    // 17 is 10 for the date, 1 for the space and 6 for the time. "ann 2026-12-14 101500" has 21
    // characters, so `user` is "ann " and `stamp` the rest. Cutting from the end lets a user's
    // name contain spaces.
    std::string_view stamp = middle.substr(middle.size() - stampLength);
    const std::string_view user = middle.substr(0, middle.size() - stampLength);
    // The name must be parted from the date by a space, and a space alone is no name.
    if (!user.empty() && (user.size() < 2 || !user.ends_with(" "))) {
        return false;
    }
    return takeIsoDate(stamp) && take(stamp, " ") && takeDigits(stamp, 6) && stamp.empty();
}

// A NetBIOS computer name: up to 15 letters, digits and inner hyphens, not all digits.
bool isComputerName(std::string_view name) {
    // The empty test guards front() and back(). The last test counts hyphens with the digits, so
    // "10-12" is refused as well as "2026"; otherwise a file with a date or number after its name
    // would pass for a computer's copy.
    return !name.empty() && name.size() <= 15 && name.front() != '-' && name.back() != '-' &&
           std::all_of(name.begin(), name.end(),
                       [](char c) {
                           return isDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                  c == '-';
                       }) &&
           !std::all_of(name.begin(), name.end(), [](char c) { return isDigit(c) || c == '-'; });
}

// "-DESKTOP-AB12CD3", then "-DESKTOP-AB12CD3-2" … "-10".
bool isOneDrive(std::string_view middle) {
    if (!take(middle, "-")) {
        return false;
    }
    // "DESKTOP-AB12CD3" has exactly 15 characters and passes here. With "-2" it has 17 and fails,
    // so the number is split off below. A short name such as "PC-2" passes whole, with the same
    // result.
    if (isComputerName(middle)) {
        return true;
    }
    const std::size_t dash = middle.rfind('-');
    return dash != std::string_view::npos && isNumberUpTo(middle.substr(dash + 1), 2, 10) &&
           isComputerName(middle.substr(0, dash));
}

// " (1)".
bool isGoogleDrive(std::string_view middle) {
    if (!take(middle, " (") || !middle.ends_with(")")) {
        return false;
    }
    middle.remove_suffix(1);
    return isNumberUpTo(middle, 1, 999);
}

// Only the last dot counts, and a leading one starts no extension: ".ini" is all stem. The result
// is a view into `name`, which must outlive it.
std::string_view stemOf(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
}

bool holdsSettingsSection(IniBatch& ini, const std::string& section) {
    // Keys every save of ours writes into the settings section; an action's section
    // never holds them.
    for (const std::string_view key : {ini_key::ExeCounter, ini_key::InstallDateTime,
                                       ini_key::ActionName[0], ini_key::AllClickCounter}) {
        // "\x01" is the default handed in for a missing key, so any other answer, even an empty
        // text, means that the key is there. One key is enough.
        if (ini.ReadString(section, std::string(key), "\x01") != "\x01") {
            return true;
        }
    }
    return false;
}

// The empty extension covers programs without a suffix. For "plaudex (1)" the files looked for are
// "plaudex (1).exe", "plaudex (1).com" and "plaudex (1)".
bool programBeside(const std::string& folder, std::string_view stem) {
    for (const std::string_view extension : {".exe", ".com", ""}) {
        if (IsRegularFile(JoinPath(folder, std::string(stem) + std::string(extension)))) {
            return true;
        }
    }
    return false;
}

bool iniContentIsOurs(const std::string& path, std::string_view ownStem,
                      const std::string& settingsSection) {
    // Another machine's file: read only as the untrusted input it is.
    ForeignFile file(path, kIniCopyBytes);
    // A file that cannot be opened is not counted as ours, so an ambiguous name is dropped and not
    // reported on a guess.
    if (!file.open()) {
        return false;
    }
    IniBatch ini(path, file.readAll());
    // A conflict copy still carries the original's section name. A "plaudex-work.ini" whose
    // settings stand under "plaudex-work" belongs to a renamed program, so finding them there
    // rules it out.
    return holdsSettingsSection(ini, settingsSection) &&
           !holdsSettingsSection(ini, std::string(ownStem));
}

}  // namespace

std::optional<ConflictName> ClassifyConflictName(std::string_view candidate,
                                                 std::string_view fileName, bool ignoreCase) {
    const std::string_view stem = stemOf(fileName);
    const std::string_view extension = fileName.substr(stem.size());
    // The candidate must be longer than the file's name. That keeps stem and extension from
    // overlapping, the lengths below from wrapping and `middle` from being empty; it also rules
    // out the file itself.
    if (candidate.size() <= fileName.size() ||
        !sameText(candidate.substr(0, stem.size()), stem, ignoreCase) ||
        !sameText(candidate.substr(candidate.size() - extension.size()), extension, ignoreCase)) {
        return std::nullopt;
    }
    // For "plaudex.ini" and "plaudex (1).ini" the stem has 7 characters and the extension 4, so
    // the middle is the 15 - 7 - 4 = 4 characters " (1)". `ignoreCase` does not reach the
    // matchers: they compare the tools' own wording exactly.
    const std::string_view middle =
        candidate.substr(stem.size(), candidate.size() - stem.size() - extension.size());
    if (isSyncthing(middle)) {
        return ConflictName{SyncTool::Syncthing};
    }
    if (isDropbox(middle)) {
        return ConflictName{SyncTool::Dropbox};
    }
    if (isNextcloud(middle)) {
        return ConflictName{SyncTool::Nextcloud};
    }
    if (isOneDrive(middle)) {
        return ConflictName{SyncTool::OneDrive, true};
    }
    if (isGoogleDrive(middle)) {
        return ConflictName{SyncTool::GoogleDrive, true};
    }
    return std::nullopt;
}

std::optional<ConflictName> ClassifyConflictName(std::string_view candidate,
                                                 std::string_view fileName) {
#ifdef _WIN32
    return ClassifyConflictName(candidate, fileName, true);
#else
    return ClassifyConflictName(candidate, fileName, false);
#endif
}

std::vector<std::string> FindConflictCopies(const std::string& folder, const std::string& fileName,
                                            const std::string& settingsSection,
                                            const std::string& iniExtension) {
    return FindConflictCopiesAmong(ListFolder(folder), folder, fileName, settingsSection,
                                   iniExtension);
}

std::vector<std::string> FindConflictCopiesAmong(const std::vector<std::string>& names,
                                                 const std::string& folder,
                                                 const std::string& fileName,
                                                 const std::string& settingsSection,
                                                 const std::string& iniExtension) {
    std::vector<std::string> copies;
    // The extension is compared without case on every platform, and a name that is nothing but the
    // extension is not an INI here.
    const bool isIni =
        fileName.size() > iniExtension.size() &&
        sameText(fileName.substr(fileName.size() - iniExtension.size()), iniExtension, true);
    for (const std::string& name : names) {
        const std::optional<ConflictName> conflict = ClassifyConflictName(name, fileName);
        // A link or a FIFO under a copy's name stays a candidate: it is refused when read,
        // and said. A folder is none.
        const std::string path = JoinPath(folder, name);
        if (!conflict || (!IsSymbolicLink(path) && IsFolder(path))) {
            continue;
        }
        if (conflict->ambiguous) {
            const std::string_view stem = stemOf(name);
            if (programBeside(folder, stem)) {
                continue;
            }
            const std::string iniOfStem = JoinPath(folder, std::string(stem) + iniExtension);
            // An INI is judged by its own content. Another file, say "plaudex (1).log", is judged
            // by "plaudex (1).ini" beside it: if that one is not ours, the log goes with it and is
            // dropped; if there is none, the log stays.
            if (isIni ? !iniContentIsOurs(JoinPath(folder, name), stem, settingsSection)
                      : IsRegularFile(iniOfStem) &&
                            !iniContentIsOurs(iniOfStem, stem, settingsSection)) {
                continue;
            }
        }
        copies.push_back(name);
    }
    // Plain byte order, so the result does not depend on the order of the listing; "plaudex
    // (10).ini" comes before "plaudex (2).ini".
    std::sort(copies.begin(), copies.end());
    return copies;
}
