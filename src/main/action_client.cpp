#include <exception>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "main/command_line.h"
#include "os/app_files.h"
#include "os/instance_guard.h"
#include "service/counter.h"
#include "service/merge_text.h"
#include "service/session.h"

namespace {

ChannelRequest toRequest(const CommandLine& command) {
    switch (command.action) {
        case CommandAction::Count:
            return {"count", command.target};
        case CommandAction::Undo:
            return {"undo", command.target};
        default:
            return {command.json ? "status-json" : "status", ""};
    }
}

ActionCommand toCommand(const CommandLine& command) {
    ActionCommand action;
    action.action = command.target;
    action.json = command.json;
    action.kind = command.action == CommandAction::Count  ? ActionCommand::Kind::Count
                  : command.action == CommandAction::Undo ? ActionCommand::Kind::Undo
                                                          : ActionCommand::Kind::Status;
    return action;
}

}  // namespace

int RunActionCommandLine(const CommandLine& command, std::ostream& out, std::ostream& err,
                         int wait) {
    try {
        ChannelReply reply;
        switch (AskRunningCopy(SingleInstanceName, toRequest(command), reply, wait)) {
            case AskOutcome::Answered:
                out << reply.out;
                err << reply.err;
                return reply.exitCode;
            case AskOutcome::NoAnswer:
                err << "plaudex: the running copy did not take the request within " << wait / 1000.0
                    << " s; nothing was done\n";
                return ExitFailed;
            case AskOutcome::SentUnanswered:
                // It may still run the request, or have run it already; only a look at
                // the state tells, not a second try.
                err << "plaudex: the running copy did not answer within " << wait / 1000.0
                    << " s; the command may have been carried out (see plaudex --status)\n";
                return ExitMaybeDone;
            case AskOutcome::NotRunning:
                break;
        }
        // The files' own state: nothing is paused, since a pause lives only as long as the
        // copy that made it. The commit is the running copy's: under the commit lock, on
        // the file as it is, only the keys changed.
        Session session(CurrentAppFiles());
        // No box here: the line on standard error is all a script or a shortcut shows.
        const auto tellMerges = [&err](const std::vector<CopyMerge>& merges) {
            for (const CopyMerge& copy : merges) {
                err << "plaudex: " << MergeLine(copy) << "\n";
            }
        };
        tellMerges(session.loadForCommand());
        if (const auto refusal = session.refusalWhileIniMissing()) {
            err << "plaudex: " << *refusal << "\n";
            return ExitFailed;
        }
        Counter counter(session);
        const ActionReply done = counter.run(toCommand(command));
        tellMerges(done.merges);
        out << done.out;
        err << done.err;
        return done.exitCode;
    } catch (const std::exception& e) {
        // A lock folder that is not ours, an INI that cannot be read.
        err << "plaudex: " << e.what() << "\n";
        return ExitFailed;
    }
}
