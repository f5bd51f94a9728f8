/*
 * Turns the program's arguments into one command, carries out those that only print or build the
 * report, and tests whether a screen can be reached. Parsing has no side effects; its CommandLine
 * goes to RunCommandLine, which returns an exit code, or nothing when the tray program is wanted.
 * The display test stands apart from both and sees the environment only through the function it is
 * given.
 */
#include "app/command_line.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <ostream>
#include <string_view>

#include "common/language.h"
#include "report/report.h"
#include "store/app_files.h"
#include "ui/version_text.h"

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine command;
    for (const std::string& argument : arguments) {
        // Error doubles as "not recognised": it stays set unless a comparison below matches.
        CommandAction action = CommandAction::Error;
        if (argument == "--help") {
            action = CommandAction::Help;
        } else if (argument == "--version") {
            action = CommandAction::Version;
        } else if (argument == "--report") {
            action = CommandAction::Report;
        }
        if (action == CommandAction::Error) {
            // A lone "-" or an empty string counts as a plain argument, not as an option.
            const bool option = argument.size() > 1 && argument[0] == '-';
            return {CommandAction::Error,
                    (option ? Tr("知らないオプションです: ") : Tr("引数は受け付けません: ")) +
                        argument};
        }
        // Two requests at once (--help --report) would leave one of them unanswered.
        if (command.action != CommandAction::RunTray) {
            // The same option given twice ends here too, since only the first finds RunTray still
            // set.
            return {CommandAction::Error, Tr("オプションは一つだけ指定できます: ") + argument};
        }
        command.action = action;
    }
    return command;
}

CommandLine ParseCommandLine(int argc, const char* const* argv) {
    std::vector<std::string> arguments;
    // Starts at 1 to skip the program's name; with nothing after it the list is empty and the
    // result is RunTray.
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
    }
    return ParseCommandLine(arguments);
}

std::string UsageText() {
    return Tr(
        "使い方: plaudex [オプション]\n"
        "  オプションなし  タスクトレイに常駐してカウントします\n"
        "  --report        クリックの履歴から記録のページを作り、そのパスを表示します\n"
        "  --version       バージョンを表示します\n"
        "  --help          この説明を表示します\n");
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
        case CommandAction::Report:
            // Exceptions end here as exit code 1, so a failed report prints its reason on `err`
            // and no path on `out`.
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

bool DisplayAvailable(const std::function<const char*(const char*)>& getenv) {
    const auto set = [&getenv](const char* name) {
        const char* value = getenv(name);
        // A variable set to an empty string counts as unset.
        return value != nullptr && *value != '\0';
    };
    if (set("DISPLAY") || set("WAYLAND_DISPLAY")) {
        return true;
    }
    // Some systems set QT_QPA_PLATFORM=wayland for every program; that names a screen
    // it does not give. Only a platform that draws without X or Wayland counts: Qt
    // tries the ';'-separated names in turn, each perhaps with ":options".
    static constexpr std::string_view standalone[] = {
        "offscreen", "minimal", "minimalegl", "vnc", "linuxfb", "eglfs", "vkkhrdisplay", "directfb",
    };
    const char* chosen = getenv("QT_QPA_PLATFORM");
    // A string_view must not be built from null, hence the empty text for an unset variable.
    std::string_view rest = chosen != nullptr ? chosen : "";
    while (!rest.empty()) {
        // Example: "xcb;vnc:size=800x600" gives "xcb" first, which is not in the list; the next
        // entry is cut at its colon to "vnc", which is, so the answer is true.
        const std::size_t end = std::min(rest.find(';'), rest.size());
        std::string_view entry = rest.substr(0, end);
        entry = entry.substr(0, std::min(entry.find(':'), entry.size()));
        if (std::find(std::begin(standalone), std::end(standalone), entry) !=
            std::end(standalone)) {
            return true;
        }
        // Drops the entry and its ';'. The last entry has none, so end + 1 would pass the end,
        // which remove_prefix does not allow.
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return false;
}

// Carries no line end, unlike UsageText.
std::string NoDisplayText() {
    return Tr("plaudex: 画面が見つかりません (DISPLAY も WAYLAND_DISPLAY も設定されていません)");
}
