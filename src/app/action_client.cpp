#include <exception>
#include <ostream>

#include "app/command_line.h"
#include "common/ini_file.h"
#include "counting/action_commands.h"
#include "counting/history.h"
#include "platform/instance_guard.h"
#include "store/app_files.h"
#include "store/settings.h"
#include "store/slots.h"

namespace {

// Puts the slots and settings an offline command changed on file, in one atomic batch.
void commitOffline(const RewardSlots& slots, TIniter& settings) {
    const std::string& file = settings.GetIniFileName();
    EnsureParentFolder(file);
    TIniFile2 ini(file);
    WriteSlotsTo(ini, slots);
    settings.WriteTo(ini);
    ini.UpdateFile();
    settings.MarkSaved();
}

// The files' own state, for a command with no running copy: nothing is paused, since a
// pause lives only as long as the copy that made it.
class OfflineHost final : public ActionHost {
public:
    OfflineHost() { LoadSlotsFrom(m_slots, m_settings, m_settings.GetIniFileName()); }
    // What is on file stays as the command left it: the settings' own save at the end
    // must not write a second time, nor write a change a failed commit took back.
    ~OfflineHost() override { m_settings.MarkSaved(); }
    OfflineHost(const OfflineHost&) = delete;
    OfflineHost& operator=(const OfflineHost&) = delete;

    RewardSlots& slotTable() override { return m_slots; }
    TOption& settings() override { return m_settings; }
    bool paused(int) const override { return false; }
    void commit() override { commitOffline(m_slots, m_settings); }
    void log(const std::string& dateText, std::int32_t oldPoints, std::int32_t newPoints,
             const std::string& name, const std::string& message) override {
        if (!m_settings.GetClickHistory()) {
            return;
        }
        if (m_files.installed) {
            EnsureParentFolder(m_files.logFileName);
        }
        AppendHistoryLine(m_files.logFileName,
                          HistoryLine(dateText, oldPoints, newPoints, name, message));
    }

private:
    const AppFiles m_files = CurrentAppFiles();
    TIniter m_settings;
    RewardSlots m_slots;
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
                err << "plaudex: the running copy did not answer within " << wait / 1000 << " s\n";
                return ExitFailed;
            case AskOutcome::NotRunning:
                break;
        }
        OfflineHost host;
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
