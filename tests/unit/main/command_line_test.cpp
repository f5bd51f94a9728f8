/*
 * Tests the command line in three separate steps: turning arguments into a CommandLine, answering
 * the commands that need no running program, and deciding from the environment whether a display
 * can be used. Parsing reports mistakes as an Error action with a message, which RunCommandLine
 * then prints with the usage text. Each step is tested on values built here: streams are string
 * streams and environment variables come from a map, so the real environment has no influence.
 */
#include "main/command_line.h"

#include <gtest/gtest.h>
#include <map>
#include <sstream>

namespace {

// Builds a command without going through the parser, leaving target and verb at their defaults, so
// the answering test does not depend on parsing.
CommandLine only(CommandAction action, std::string error = "") {
    CommandLine command;
    command.action = action;
    command.error = std::move(error);
    return command;
}

}  // namespace

// An option that needs an action takes the next argument as its text, even if that looks like an
// option; a missing or empty one is an error. With two options, the message names the later one.
// --json only modifies --status, in either order. Options match exactly, including case, and an
// equals sign is part of the unknown name. A lone dash or an empty string counts as a plain
// argument.
TEST(CommandLine, ReadsTheArguments) {
    // Target and verb have defaults so that rows may leave them out; a row without a target
    // thereby also checks that the parser left it empty.
    struct Case {
        std::vector<std::string> arguments;
        CommandAction action;
        std::string error;
        std::string target = "";
        Verb verb = Verb::Status;
    };
    const Case cases[] = {
        {{}, CommandAction::RunTray, ""},
        // The action is the next argument, whatever it holds.
        {{"--count", "0"}, CommandAction::Ask, "", "0", Verb::Count},
        {{"--count", "9"}, CommandAction::Ask, "", "9", Verb::Count},
        {{"--undo", "朝の散歩"}, CommandAction::Ask, "", "朝の散歩", Verb::Undo},
        {{"--count", "read a book"}, CommandAction::Ask, "", "read a book", Verb::Count},
        {{"--count", "--status"}, CommandAction::Ask, "", "--status", Verb::Count},
        {{"--count"}, CommandAction::Error, "アクションを指定してください: --count"},
        {{"--undo", ""}, CommandAction::Error, "アクションを指定してください: --undo"},
        {{"--status"}, CommandAction::Ask, ""},
        {{"--status", "--json"}, CommandAction::Ask, "", "", Verb::StatusJson},
        {{"--json", "--status"}, CommandAction::Ask, "", "", Verb::StatusJson},
        {{"--json"}, CommandAction::Error, "--json は --status と一緒に使います"},
        {{"--count", "0", "--json"}, CommandAction::Error, "--json は --status と一緒に使います"},
        {{"--count", "0", "--undo", "0"},
         CommandAction::Error,
         "オプションは一つだけ指定できます: --undo"},
        {{"--status", "--count", "1"},
         CommandAction::Error,
         "オプションは一つだけ指定できます: --count"},
        {{"--count", "0", "1"}, CommandAction::Error, "引数は受け付けません: 1"},
        {{"--count=0"}, CommandAction::Error, "知らないオプションです: --count=0"},
        {{"--help"}, CommandAction::Help, ""},
        {{"--version"}, CommandAction::Version, ""},
        {{"--report"}, CommandAction::Report, ""},
        {{"--bogus"}, CommandAction::Error, "知らないオプションです: --bogus"},
        {{"-h"}, CommandAction::Error, "知らないオプションです: -h"},
        {{"--HELP"}, CommandAction::Error, "知らないオプションです: --HELP"},
        {{"--report=x"}, CommandAction::Error, "知らないオプションです: --report=x"},
        {{"file.txt"}, CommandAction::Error, "引数は受け付けません: file.txt"},
        {{"-"}, CommandAction::Error, "引数は受け付けません: -"},
        {{""}, CommandAction::Error, "引数は受け付けません: "},
        {{"--report", "x"}, CommandAction::Error, "引数は受け付けません: x"},
        {{"--help", "--version"},
         CommandAction::Error,
         "オプションは一つだけ指定できます: --version"},
        {{"--report", "--report"},
         CommandAction::Error,
         "オプションは一つだけ指定できます: --report"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const CommandLine parsed = ParseCommandLine(c.arguments);
        EXPECT_EQ(parsed.action, c.action);
        EXPECT_EQ(parsed.error, c.error);
        EXPECT_EQ(parsed.target, c.target);
        // The verb has meaning only for Ask, so it is not compared for other actions.
        if (parsed.action == CommandAction::Ask) {
            EXPECT_EQ(parsed.verb, c.verb);
        }
    }
}

// Requested output goes to out with exit code 0. A wrong argument gives 2 and leaves out empty, so
// a script reading the output does not receive the error or the usage text.
TEST(CommandLine, AnswersHelpVersionAndWrongArgumentsOnTheRightStream) {
    struct Case {
        CommandLine command;
        int exitCode;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {only(CommandAction::Help), 0, UsageText(), ""},
        {only(CommandAction::Version), 0, "plaudex 1.1a\n", ""},
        {only(CommandAction::Error, "知らないオプションです: --x"), 2, "",
         "plaudex: 知らないオプションです: --x\n" + UsageText()},
    };
    for (const Case& c : cases) {
        std::ostringstream out, err;
        EXPECT_EQ(RunCommandLine(c.command, out, err), c.exitCode);
        EXPECT_EQ(out.str(), c.out);
        EXPECT_EQ(err.str(), c.err);
    }
    // RunTray yields no exit code and writes nothing, which tells the caller that the command was
    // not finished here and the program should go on.
    std::ostringstream out, err;
    EXPECT_EQ(RunCommandLine(only(CommandAction::RunTray), out, err), std::nullopt);
    EXPECT_TRUE(out.str().empty() && err.str().empty());
    // The help row compares UsageText with itself, so this checks separately that the text has
    // real content.
    EXPECT_NE(UsageText().find("--report"), std::string::npos);
}

// A variable set to an empty string counts as unset. QT_QPA_PLATFORM is a list split at
// semicolons, with options after a colon: "vnc:size=800x600" is judged as vnc, and
// "wayland;minimal" passes because one entry, minimal, needs no screen. A list naming only wayland
// or xcb still depends on DISPLAY or WAYLAND_DISPLAY.
TEST(CommandLine, ADisplayIsAnXOrWaylandScreenOrAQtPlatformThatNeedsNeither) {
    using Env = std::map<std::string, std::string>;
    const std::pair<Env, bool> cases[] = {
        {{}, false},
        {{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, false},
        {{{"DISPLAY", ":0"}}, true},
        {{{"WAYLAND_DISPLAY", "wayland-0"}}, true},
        {{{"QT_QPA_PLATFORM", "offscreen"}}, true},
        {{{"QT_QPA_PLATFORM", "vnc:size=800x600"}}, true},
        {{{"QT_QPA_PLATFORM", "wayland;minimal"}}, true},
        // Set for every program by some systems; it gives no screen by itself.
        {{{"QT_QPA_PLATFORM", "wayland"}}, false},
        {{{"QT_QPA_PLATFORM", "xcb;wayland"}}, false},
        {{{"QT_QPA_PLATFORM", ";"}}, false},
        {{{"QT_QPA_PLATFORM", "wayland"}, {"DISPLAY", ":0"}}, true},
        {{{"HOME", "/root"}}, false},
    };
    for (const auto& [env, expected] : cases) {
        SCOPED_TRACE(testing::PrintToString(env));
        // Stands in for getenv: a null pointer means the variable is missing, which differs from
        // an empty value. The returned pointer refers to the string in the map, which outlives the
        // call.
        EXPECT_EQ(DisplayAvailable([&env](const char* name) -> const char* {
                      const auto found = env.find(name);
                      return found == env.end() ? nullptr : found->second.c_str();
                  }),
                  expected);
    }
}
