/*
 * Turns the outcome of one merged or refused sync copy into Japanese text for a person: a single
 * line, a box title and a longer box text. A CopyMerge comes in, its kind is tested first, then
 * its problem, and only then its merge details, because the later wording assumes that the copy
 * was taken in. File names, section names and values pass through one escaping helper on their way
 * into the sentences. Nothing is stored between calls, so the functions can be called in whatever
 * order suits the caller.
 */
#include "service/merge_text.h"

#include <cstdint>
#include <string_view>

#include "base/language.h"

namespace {

// Only a positive number gets a sign added: 3 gives "+3", 0 gives "0", and -2 already carries its
// own.
std::string signedNumber(std::int64_t value) {
    return (value > 0 ? "+" : "") + std::to_string(value);
}

// The length of the UTF-8 character `text` starts with, 0 when it is none.
std::size_t utf8Length(std::string_view text) {
    // Reads the first byte unchecked, so `text` must not be empty; the loop in shown() sees to
    // that.
    const auto lead = static_cast<unsigned char>(text[0]);
    // 80 to BF only continue a character, C0 and C1 could only start overlong forms, and F5
    // upwards would lie beyond U+10FFFF, so none of them counts as a lead byte.
    const std::size_t length = lead < 0x80                    ? 1
                               : lead >= 0xC2 && lead <= 0xDF ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    // A character cut off by the end of the text counts as none, which also keeps the loop below
    // within bounds.
    if (length == 0 || length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

// A text that came from elsewhere (a file's name, a value of a copy) as it may be shown:
// control characters, C1 ones included, and bytes that are no UTF-8 written as \xNN, so
// no escape sequence reaches a terminal and no line break a box.
std::string shown(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    while (!text.empty()) {
        const std::size_t length = utf8Length(text);
        const auto b = static_cast<unsigned char>(text[0]);
        // U+0080 to U+009F are encoded as C2 80 to C2 9F; from C2 A0 on, the characters are no
        // longer controls.
        const bool c1 = length == 2 && b == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0;
        if (length == 0 || c1 || b < 0x20 || b == 0x7F || b == '\\') {
            // A bad byte is escaped alone and reading resumes right after it, so E3 followed by
            // "A" gives \xE3A and the "A" survives. A C1 control has both its bytes escaped.
            const std::size_t bytes = length == 0 ? 1 : length;
            for (std::size_t i = 0; i < bytes; ++i) {
                const auto c = static_cast<unsigned char>(text[i]);
                // The backslash is doubled so that a name really containing the text \x1B cannot
                // be mistaken for an escaped byte.
                out += c == '\\' ? std::string("\\\\")
                                 : std::string("\\x") + hex[c >> 4] + hex[c & 0x0F];
            }
            text.remove_prefix(bytes);
            continue;
        }
        out += text.substr(0, length);
        text.remove_prefix(length);
    }
    return out;
}

std::string actionText(const MergedAction& action) {
    return TrFormat(
        "「%s」: カウント %s 回、取り消し %s 回、リセット %s 回、その他 %s 回（%s ポイント）",
        {shown(action.section), std::to_string(action.counts), std::to_string(action.undos),
         std::to_string(action.resets), std::to_string(action.others),
         signedNumber(action.points)});
}

// A missing value and an empty one stay distinct: the first gives the word for none, the second a
// pair of quotes.
std::string valueText(const std::optional<std::string>& value) {
    return value ? "\"" + shown(*value) + "\"" : std::string(Tr("（なし）"));
}

std::string differenceText(const MergeDifference& difference) {
    // An empty key means the difference concerns the section as a whole, so only the bracketed
    // name is given.
    const std::string where = difference.key.empty()
                                  ? "[" + shown(difference.section) + "]"
                                  : "[" + shown(difference.section) + "] " + difference.key;
    return TrFormat("%s: このファイルの %s を残しました（コピーは %s）",
                    {where, valueText(difference.current), valueText(difference.copy)});
}

// The copy by its own name, and where it went from the folder it was in: the folder
// itself is the user's INI folder, known to them.
std::string nameOf(const std::string& path, int parts = 1) {
    // Steps back over `parts` separators and keeps what follows: with 2, "/a/merged/x.ini" gives
    // "merged/x.ini". A path with too few separators is returned whole.
    std::size_t at = path.size();
    for (int i = 0; i < parts; ++i) {
        // Starts one before the separator just found, or the same one would be found again; the
        // test for 0 keeps the subtraction from wrapping around.
        const std::size_t slash = path.find_last_of("/\\", at == 0 ? 0 : at - 1);
        if (slash == std::string::npos) {
            return shown(path);
        }
        at = slash;
    }
    return shown(path.substr(at + 1));
}

std::string copyName(const CopyMerge& copy) {
    return nameOf(copy.copy);
}

std::string movedName(const CopyMerge& copy) {
    return nameOf(copy.movedTo, 2);
}

// The flag alone is not enough: once the merge added anything, the copy is told as an ordinary
// merge.
bool ownVersion(const CopyMerge& copy) {
    return copy.ini && copy.ini->ownVersion && copy.ini->added.empty() &&
           copy.ini->withoutSection.empty();
}

}  // namespace

bool WorthTelling(const CopyMerge& copy) {
    switch (copy.kind) {
        case CopyMerge::Kind::IniCopy:
        case CopyMerge::Kind::LogCopy:
            return !copy.movedTo.empty() || !copy.problem.empty();
        case CopyMerge::Kind::Refused:
        case CopyMerge::Kind::JournalLines:
        case CopyMerge::Kind::NewMachineName:
            return true;
    }
    // Reached only by a value outside the listed kinds, which is told rather than dropped.
    return true;
}

bool NeedsAttention(const CopyMerge& copy) {
    if (copy.kind == CopyMerge::Kind::Refused) {
        return true;
    }
    // For these kinds `problem` holds a note or the machine's former name, not a failure, so they
    // must return before it is tested below.
    if (copy.kind == CopyMerge::Kind::JournalLines ||
        copy.kind == CopyMerge::Kind::NewMachineName) {
        return false;
    }
    return !copy.problem.empty() ||
           (copy.ini && (!copy.ini->differences.empty() || !copy.ini->lost.empty()));
}

std::string MergeNoticeTitle(const CopyMerge& copy) {
    return NeedsAttention(copy) ? Tr("同期したファイルを確かめてください")
                                : Tr("同期したファイルを取り込みました");
}

std::string MergeLine(const CopyMerge& copy) {
    switch (copy.kind) {
        case CopyMerge::Kind::Refused:
            return TrFormat("%s を読みませんでした: %s", {shown(copy.copy), shown(copy.problem)});
        case CopyMerge::Kind::JournalLines:
            return shown(copy.copy) + ": " + shown(copy.problem);
        case CopyMerge::Kind::NewMachineName:
            // `problem` carries the old name here and `machine` the new one.
            return TrFormat("このマシンの名前 %s は別のマシンも使っていたため、%s に変えました",
                            {shown(copy.problem), shown(copy.machine)});
        case CopyMerge::Kind::IniCopy:
        case CopyMerge::Kind::LogCopy:
            break;
    }
    // Must precede the sentences that name the new place: a copy that could not be moved has a
    // problem and an empty `movedTo`.
    if (!copy.problem.empty()) {
        return TrFormat("%s はまだ取り込めません: %s", {copyName(copy), shown(copy.problem)});
    }
    if (copy.kind == CopyMerge::Kind::LogCopy) {
        return TrFormat("履歴のコピー %s を取り込み、%s に移しました",
                        {copyName(copy), movedName(copy)});
    }
    if (ownVersion(copy)) {
        return TrFormat("このマシンの以前の版 %s に新しい記録はありませんでした、コピーは %s",
                        {copyName(copy), movedName(copy)});
    }
    std::string actions;
    int counts = 0;
    if (copy.ini) {
        for (const MergedAction& action : copy.ini->added) {
            // Undos are taken off, so 5 counts and 2 undos add 3; resets and other events do not
            // enter this number.
            counts += action.counts - action.undos;
            actions += (actions.empty() ? "" : ", ") + shown(action.section) + " " +
                       signedNumber(action.points);
        }
    }
    std::string line = TrFormat("別のマシンの %s を取り込みました: カウント %s 回",
                                {copyName(copy), signedNumber(counts)});
    if (!actions.empty()) {
        line += " (" + actions + ")";
    }
    // Only the number of differences fits on the line; the box lists each with both values.
    if (copy.ini && !copy.ini->differences.empty()) {
        line += TrFormat("、ほかの違い %s 件", {std::to_string(copy.ini->differences.size())});
    }
    if (copy.ini && !copy.ini->lost.empty()) {
        line += Tr("、取り込めない記録あり");
    }
    line += TrFormat("、コピーは %s", {movedName(copy)});
    return line;
}

std::string MergeBoxText(const CopyMerge& copy) {
    switch (copy.kind) {
        case CopyMerge::Kind::Refused:
            return TrFormat("同期ツールが運んできた %s は読みませんでした: %s",
                            {copyName(copy), shown(copy.problem)}) +
                   "\r\n" + Tr("そのまま残してあります。中身を確かめてから消してください。");
        case CopyMerge::Kind::JournalLines:
        case CopyMerge::Kind::NewMachineName:
            return MergeLine(copy);
        case CopyMerge::Kind::IniCopy:
        case CopyMerge::Kind::LogCopy:
            break;
    }
    if (!copy.problem.empty()) {
        return TrFormat("同期ツールが残したコピー %s をまだ取り込めません。", {copyName(copy)}) +
               "\r\n" + shown(copy.problem) + "\r\n" +
               Tr("コピーはそのまま残し、次の機会にもう一度試します。");
    }
    if (copy.kind == CopyMerge::Kind::LogCopy) {
        return TrFormat("同期ツールが残した履歴のコピー %s の行をすべて取り込みました。",
                        {copyName(copy)}) +
               "\r\n" + TrFormat("コピーは %s に移しました。", {movedName(copy)});
    }
    std::string text =
        ownVersion(copy)
            ? TrFormat("同期ツールが残したコピー %s は、このマシンの以前の版でした。",
                       {copyName(copy)})
            : TrFormat("同期ツールが残したコピー %s から、別のマシンの記録を取り込みました。",
                       {copyName(copy)});
    if (copy.ini) {
        const IniMerge& merge = *copy.ini;
        // Also true for an own earlier version, whose opening sentence is then followed by this
        // one.
        if (merge.added.empty() && merge.withoutSection.empty()) {
            text += "\r\n";
            text += Tr("新しいカウントはありませんでした。");
        }
        for (const MergedAction& action : merge.added) {
            text += "\r\n" + actionText(action);
        }
        // These actions have no section to show here, so they get a sentence of their own instead
        // of the figures of actionText().
        for (const MergedAction& action : merge.withoutSection) {
            text += "\r\n" +
                    TrFormat("「%s」はこのファイルにないため、通算の回数とポイントだけ加えました。",
                             {shown(action.section)});
        }
        for (const LostEvents& lost : merge.lost) {
            text +=
                "\r\n" +
                TrFormat(
                    "マシン %s の記録 %s〜%s はもうジャーナルにないため、取り込めませんでした。",
                    {shown(lost.machine), std::to_string(lost.first), std::to_string(lost.last)});
        }
        if (!merge.differences.empty()) {
            text += "\r\n";
            text += Tr("ほかの違いは、このファイルの値を残しました:");
            for (const MergeDifference& difference : merge.differences) {
                text += "\r\n" + differenceText(difference);
            }
        }
    }
    // Relies on `movedTo` being set, which WorthTelling() ensures for a copy without a problem;
    // otherwise the name would come out empty.
    text += "\r\n" + TrFormat("コピーは %s に移しました。", {movedName(copy)});
    return text;
}
