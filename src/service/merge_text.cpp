#include "service/merge_text.h"

#include <string_view>

#include "base/language.h"

namespace {

std::string signedNumber(std::int64_t value) {
    return (value > 0 ? "+" : "") + std::to_string(value);
}

std::string actionText(const MergedAction& action) {
    return TrFormat(
        "「%s」: カウント %s 回、取り消し %s 回、リセット %s 回、その他 %s 回（%s ポイント）",
        {action.section, std::to_string(action.counts), std::to_string(action.undos),
         std::to_string(action.resets), std::to_string(action.others),
         signedNumber(action.points)});
}

std::string valueText(const std::optional<std::string>& value) {
    return value ? "\"" + *value + "\"" : std::string(Tr("（なし）"));
}

std::string differenceText(const MergeDifference& difference) {
    const std::string where = difference.key.empty()
                                  ? "[" + difference.section + "]"
                                  : "[" + difference.section + "] " + difference.key;
    return TrFormat("%s: このファイルの %s を残しました（コピーは %s）",
                    {where, valueText(difference.current), valueText(difference.copy)});
}

// The copy by its own name, and where it went from the folder it was in: the folder
// itself is the user's INI folder, known to them.
std::string nameOf(const std::string& path, int parts = 1) {
    std::size_t at = path.size();
    for (int i = 0; i < parts; ++i) {
        const std::size_t slash = path.find_last_of("/\\", at == 0 ? 0 : at - 1);
        if (slash == std::string::npos) {
            return path;
        }
        at = slash;
    }
    return path.substr(at + 1);
}

std::string copyName(const CopyMerge& copy) {
    return nameOf(copy.copy);
}

std::string movedName(const CopyMerge& copy) {
    return nameOf(copy.movedTo, 2);
}

}  // namespace

bool WorthTelling(const CopyMerge& copy) {
    return !copy.movedTo.empty() || !copy.problem.empty();
}

bool NeedsAttention(const CopyMerge& copy) {
    return !copy.problem.empty() ||
           (copy.ini && (!copy.ini->differences.empty() || !copy.ini->lost.empty()));
}

std::string MergeNoticeTitle(const CopyMerge& copy) {
    return NeedsAttention(copy) ? Tr("同期したファイルを確かめてください")
                                : Tr("同期したファイルを取り込みました");
}

std::string MergeLine(const CopyMerge& copy) {
    std::string line;
    if (!copy.problem.empty()) {
        return TrFormat("%s はまだ取り込めません: %s", {copyName(copy), copy.problem});
    }
    if (copy.isLog) {
        return TrFormat("履歴のコピー %s を取り込み、%s に移しました",
                        {copyName(copy), movedName(copy)});
    }
    std::string actions;
    int counts = 0;
    if (copy.ini) {
        for (const MergedAction& action : copy.ini->added) {
            counts += action.counts - action.undos;
            actions +=
                (actions.empty() ? "" : ", ") + action.section + " " + signedNumber(action.points);
        }
    }
    line = TrFormat("別のマシンの %s を取り込みました: カウント %s 回",
                    {copyName(copy), signedNumber(counts)});
    if (!actions.empty()) {
        line += " (" + actions + ")";
    }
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
    if (!copy.problem.empty()) {
        return TrFormat("同期ツールが残したコピー %s をまだ取り込めません。", {copyName(copy)}) +
               "\r\n" + copy.problem + "\r\n" +
               Tr("コピーはそのまま残し、次の機会にもう一度試します。");
    }
    if (copy.isLog) {
        return TrFormat("同期ツールが残した履歴のコピー %s の行をすべて取り込みました。",
                        {copyName(copy)}) +
               "\r\n" + TrFormat("コピーは %s に移しました。", {movedName(copy)});
    }
    std::string text = TrFormat(
        "同期ツールが残したコピー %s から、別のマシンの記録を取り込みました。", {copyName(copy)});
    if (copy.ini) {
        const IniMerge& merge = *copy.ini;
        if (merge.added.empty() && merge.withoutSection.empty()) {
            text += "\r\n";
            text += Tr("新しいカウントはありませんでした。");
        }
        for (const MergedAction& action : merge.added) {
            text += "\r\n" + actionText(action);
        }
        for (const MergedAction& action : merge.withoutSection) {
            text += "\r\n" +
                    TrFormat("「%s」はこのファイルにないため、通算の回数とポイントだけ加えました。",
                             {action.section});
        }
        for (const LostEvents& lost : merge.lost) {
            text +=
                "\r\n" +
                TrFormat(
                    "マシン %s の記録 %s〜%s はもうジャーナルにないため、取り込めませんでした。",
                    {lost.machine, std::to_string(lost.first), std::to_string(lost.last)});
        }
        if (!merge.differences.empty()) {
            text += "\r\n";
            text += Tr("ほかの違いは、このファイルの値を残しました:");
            for (const MergeDifference& difference : merge.differences) {
                text += "\r\n" + differenceText(difference);
            }
        }
    }
    text += "\r\n" + TrFormat("コピーは %s に移しました。", {movedName(copy)});
    return text;
}
