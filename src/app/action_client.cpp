#include <exception>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "app/command_line.h"
#include "counting/action_commands.h"
#include "counting/history.h"
#include "platform/instance_guard.h"
#include "store/app_files.h"
#include "store/ini_store.h"
#include "store/settings.h"
#include "store/slots.h"

namespace {

// The files' own state, for a command with no running copy: nothing is paused, since a
// pause lives only as long as the copy that made it. The store commits as the running
// copy's does: under the commit lock, on the file as it is, only the keys changed.
class OfflineHost final : public ActionHost {
public:
    OfflineHost() {
        m_store.Load();
        // A FIFO or a file we may not read: no answer, not even --status, may stand on
        // the first run's values instead of the user's.
        if (!m_store.LoadError().empty()) {
            throw std::runtime_error(m_store.LoadError());
        }
    }

    // The INI file is missing although the log shows the folder in use: the file was
    // taken away for a moment (a sync tool) rather than never made. As at the start,
    // nothing may be written over its absence; the text says so.
    std::optional<std::string> iniMissingBesideUsedLog() const {
        if (m_store.FileFoundAtLoad() || !LogShowsUse(m_files)) {
            return std::nullopt;
        }
        return MissingIniCommandText(m_files);
    }

    RewardSlots& slotTable() override { return m_slots; }
    TOption& settings() override { return m_settings; }
    bool paused(int) const override { return false; }
    void commit(const std::function<void()>& change) override {
        EnsureParentFolder(m_files.iniFileName);
        m_store.Commit(change);
    }
    void log(const std::string& dateText, std::int32_t oldPoints, std::int32_t newPoints,
             const std::string& name, const std::string& message) override {
        WriteHistoryLine(m_files, m_settings.GetClickHistory(), dateText, oldPoints, newPoints,
                         name, message);
    }

private:
    const AppFiles m_files = CurrentAppFiles();
    TOption m_settings;
    RewardSlots m_slots;
    IniStore m_store{m_settings, m_slots, m_files.iniFileName, m_files.sectionName};
};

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
        OfflineHost host;
        if (const auto missing = host.iniMissingBesideUsedLog()) {
            err << "plaudex: " << *missing << "\n";
            return ExitFailed;
        }
        const ActionReply done = RunActionCommand(toCommand(command), host);
        out << done.out;
        err << done.err;
        return done.exitCode;
    } catch (const std::exception& e) {
        // A lock folder that is not ours, an INI that cannot be read.
        err << "plaudex: " << e.what() << "\n";
        return ExitFailed;
    }
}
