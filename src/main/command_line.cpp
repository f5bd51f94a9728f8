/*
 * Turns the program's arguments into a CommandLine and then carries it out, printing to the two
 * streams it is given. Parsing only fills in the structure: a bad argument becomes the Error
 * action with its message, so nothing has run by the time a mistake is found. RunCommandLine then
 * picks the work by action and returns the exit code, or no value when the tray program should
 * start. Count, undo, status and restore requests go on to RunActionCommandLine, while help,
 * version, report and the list of backups are answered from here.
 */
#include "main/command_line.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <ostream>
#include <string_view>
#include <utility>

#include "base/language.h"
#include "model/version_text.h"
#include "os/app_files.h"
#include "os/sync_files.h"
#include "report/report.h"
#include "service/backups.h"

namespace {

// Starts from a fresh CommandLine, so a verb or target already read from earlier arguments does
// not travel with the error.
CommandLine usageError(std::string error) {
    CommandLine command;
    command.action = CommandAction::Error;
    command.error = std::move(error);
    return command;
}

// The options that each ask for one thing; --json changes what --status prints.
struct Option {
    // Compared with the whole argument, so "--count=3" matches nothing and is reported as an
    // unknown option.
    std::string_view spelling;
    CommandAction action;
    // Read by the parser even when the action is not Ask, so a row that takes no backup time must
    // not hold Restore here.
    Verb verb;
};
constexpr Option Options[] = {
    {"--help", CommandAction::Help, Verb::Status},
    {"--version", CommandAction::Version, Verb::Status},
    {"--report", CommandAction::Report, Verb::Status},
    {"--count", CommandAction::Ask, Verb::Count},
    {"--undo", CommandAction::Ask, Verb::Undo},
    {"--status", CommandAction::Ask, Verb::Status},
    {"--restore", CommandAction::Ask, Verb::Restore},
};

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine command;
    // Judged only after the loop, so --json may stand before or after --status.
    bool json = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--json") {
            json = true;
            continue;
        }
        const auto option = std::find_if(std::begin(Options), std::end(Options),
                                         [&](const Option& o) { return o.spelling == argument; });
        if (option == std::end(Options)) {
            // A lone "-" is reported as a stray argument, not as an unknown option.
            const bool dashed = argument.size() > 1 && argument[0] == '-';
            return usageError(
                (dashed ? Tr("知らないオプションです: ") : Tr("引数は受け付けません: ")) +
                argument);
        }
        // Two requests at once (--help --report) would leave one of them unanswered.
        if (command.action != CommandAction::RunTray) {
            return usageError(Tr("オプションは一つだけ指定できます: ") + argument);
        }
        command.action = option->action;
        command.verb = option->verb;
        if (command.verb == Verb::Restore) {
            // The time is optional: without it the backups are listed. A time never
            // begins with a dash, an option always does.
            if (i + 1 < arguments.size() && arguments[i + 1].empty()) {
                // An empty string would pass the dash test below and become an empty target, so it
                // is refused first.
                return usageError(Tr("バックアップの時刻を指定してください: ") + argument);
            }
            if (i + 1 < arguments.size() && !arguments[i + 1].starts_with("-")) {
                // Takes one argument only: an unquoted 2026-12-14 10:15 leaves 10:15 for the next
                // pass, which refuses it as a stray argument.
                command.target = arguments[++i];
            } else {
                command.action = CommandAction::ListBackups;
            }
        } else if (command.action == CommandAction::Ask && NamesAction(command.verb)) {
            // The next argument is the action whatever it looks like: a name may begin
            // with a dash.
            if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
                return usageError(Tr("アクションを指定してください: ") + argument);
            }
            // Stepping past the name keeps the loop from reading it as an option: "--count --json"
            // asks for an action called --json and leaves the flag unset.
            command.target = arguments[++i];
        }
    }
    if (json) {
        // Both tests are needed, since --report and --help also carry the Status verb.
        if (command.action != CommandAction::Ask || command.verb != Verb::Status) {
            return usageError(Tr("--json は --status と一緒に使います"));
        }
        command.verb = Verb::StatusJson;
    }
    return command;
}

CommandLine ParseCommandLine(int argc, const char* const* argv) {
    std::vector<std::string> arguments;
    // Starts at 1 to skip the program's name.
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
    }
    return ParseCommandLine(arguments);
}

std::string UsageText() {
    return Tr(
        "使い方: plaudex [オプション]\n"
        "  オプションなし     タスクトレイに常駐してカウントします\n"
        "  --count ACTION     ACTION をカウントします (メニューで選ぶのと同じ)\n"
        "  --undo ACTION      ACTION の最後のカウントを取り消します\n"
        "  --status [--json]  登録したアクションの状態を表示します (--json: JSON で)\n"
        "  --report           クリックの履歴から記録のページを作り、そのパスを表示します\n"
        "  --restore [DATE]   バックアップの一覧を表示します。DATE (2026-12-14 10:15 など)\n"
        "                     を指定すると、そのバックアップに戻します\n"
        "  --version          バージョンを表示します\n"
        "  --help             この説明を表示します\n"
        "ACTION はメニューに出る名前か、スロットの番号 (0-9) です。\n"
        "起動中のプログラムがあればそれが実行し、なければファイルを直接更新します。\n"
        "終了コード: 0 完了, 1 失敗, 2 使い方の誤り, 3 いまはできない (周期中, 一時無効,\n"
        "取り消すカウントがない), 4 実行されたかもしれない (送った要求に返事がない,\n"
        "保存したが履歴に書けなかった)。1 から 3 では何も変わっていません。\n");
}

std::optional<int> RunCommandLine(const CommandLine& command, std::ostream& out,
                                  std::ostream& err) {
    switch (command.action) {
        case CommandAction::RunTray:
            return std::nullopt;
        case CommandAction::Help:
            out << UsageText();
            return 0;
        case CommandAction::Version:
            out << "plaudex " << VersionNumberText() << "\n";
            return 0;
        case CommandAction::Error:
            err << "plaudex: " << command.error << "\n" << UsageText();
            return 2;
        case CommandAction::Ask:
            // Needs no try block, as the callee turns standard exceptions into an exit code
            // itself.
            return RunActionCommandLine(command, out, err);
        case CommandAction::ListBackups:
            try {
                return ListBackupsCommandLine(CurrentAppFiles(), out, err);
            } catch (const std::exception& e) {
                err << "plaudex: " << e.what() << "\n";
                return 1;
            }
        case CommandAction::Report:
            try {
                // Reads the INI and the log only, so it may run beside the tray program.
                const ReportFiles files = buildReport(reportInputFromFiles(CurrentAppFiles()));
                out << files.html << "\n";
                return 0;
            } catch (const std::exception& e) {
                err << "plaudex: " << e.what() << "\n";
                return 1;
            }
    }
    return std::nullopt;
}

// Failures leave as exceptions, which RunCommandLine prints and turns into exit code 1.
int ListBackupsCommandLine(const AppFiles& files, std::ostream& out, std::ostream& /*err*/) {
    BackupFolder backups(files.iniFileName, files.logFileName, files.sectionName,
                         MachineStateFolder());
    const std::vector<Backup> found = backups.list();
    if (found.empty()) {
        out << TrFormat("%s のバックアップはまだありません (%s)",
                        {files.iniFileName, backups.folder()})
            << "\n";
        // Having no backups counts as success, and returning here keeps front() below from being
        // called on an empty list.
        return 0;
    }
    out << TrFormat("%s のバックアップ (%s):", {files.iniFileName, backups.folder()}) << "\n";
    for (const Backup& backup : found) {
        out << "  " << BackupTimeText(backup);
        if (backup.beforeRestore) {
            out << "  " << Tr("(復元の前)");
        }
        out << "\n";
    }
    // The quotes keep a time containing a space together as the single argument the parser
    // expects.
    out << TrFormat("戻すには: plaudex --restore \"%s\"", {BackupTimeText(found.front())}) << "\n";
    return 0;
}
