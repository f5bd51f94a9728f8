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

ActionCommand toCommand(const CommandLine& command) {
    ActionCommand action;
    action.verb = command.verb;
    action.action = command.target;
    return action;
}

// No box here: the line on standard error is all a script or a shortcut shows.
void tellMerges(const std::vector<CopyMerge>& merges, std::ostream& err) {
    for (const CopyMerge& copy : merges) {
        if (WorthTelling(copy)) {
            err << "plaudex: " << MergeLine(copy) << "\n";
        }
    }
}

}  // namespace

int RunActionCommandLine(const CommandLine& command, std::ostream& out, std::ostream& err,
                         int wait) {
    try {
        ChannelReply reply;
        switch (AskRunningCopy(SingleInstanceName, {command.verb, command.target}, reply, wait)) {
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
        tellMerges(session.loadForCommand(), err);
        // A restore is what brings a missing file back.
        const auto refusal =
            command.verb == Verb::Restore ? std::nullopt : session.refusalWhileIniMissing();
        if (refusal) {
            err << "plaudex: " << *refusal << "\n";
            return ExitFailed;
        }
        Counter counter(session);
        const ActionReply done = counter.run(toCommand(command));
        tellMerges(done.merges, err);
        out << done.out;
        err << done.err;
        return done.exitCode;
    } catch (const std::exception& e) {
        // A lock folder that is not ours, an INI that cannot be read.
        err << "plaudex: " << e.what() << "\n";
        return ExitFailed;
    }
}
