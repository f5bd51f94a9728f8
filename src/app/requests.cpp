#include "app/form.h"
#include "counting/action_commands.h"
#include "platform/application.h"
#include "platform/backend.h"
#include "store/settings.h"

namespace {

// How long a request waits for a box or the form to go away: 100 looks 50 ms apart,
// five seconds in all, then it is told "busy".
constexpr int BusyLooks = 100;
constexpr int BusyLookMilliseconds = 50;

// The running copy's state as the commands see it: the pause lives in the menu.
class RunningCopyHost final : public ActionHost {
public:
    explicit RunningCopyHost(TForm1& form) : m_form(form) {}
    RewardSlots& slotTable() override { return SlotTable; }
    TOption& settings() override { return *Settings; }
    bool paused(int n) const override { return !m_form.pauseItems[n]->enabled(); }
    void commit(const std::function<void()>& change) override { m_form.SaveRequest(change); }
    void log(const std::string& dateText, std::int32_t oldPoints, std::int32_t newPoints,
             const std::string& name, const std::string& message) override {
        m_form.WriteHistory(dateText, oldPoints, newPoints, name, message);
    }

private:
    TForm1& m_form;
};

ChannelReply toChannel(const ActionReply& reply) {
    return {reply.exitCode, reply.out, reply.err};
}

}  // namespace

void TForm1::SaveRequest(const std::function<void()>& change) {
    // A request is an action taken: the start's hold on writing ends, as with a menu's.
    m_holdWrites = false;
    SaveAll(change);
}

void TForm1::TakeRequest(const ChannelRequest& request, RequestAnswer answer) {
    ActionCommand command;
    command.action = request.argument;
    command.callerWaiting = request.callerWaiting;
    if (request.verb == "count") {
        command.kind = ActionCommand::Kind::Count;
    } else if (request.verb == "undo") {
        command.kind = ActionCommand::Kind::Undo;
    } else if (request.verb == "status" || request.verb == "status-json") {
        command.kind = ActionCommand::Kind::Status;
        command.json = request.verb == "status-json";
        answerStatusNow(command, std::move(answer));
        return;
    } else {
        answer({ExitUsage, "", "plaudex: unknown request: " + request.verb + "\n"});
        return;
    }
    runRequestWhenFree(command, std::move(answer), BusyLooks);
}

bool TForm1::refuseWhileIniMissing(const RequestAnswer& answer) const {
    if (!m_holdWrites || IniFileExists(m_files)) {
        return false;
    }
    // The INI file was missing at the start although the log shows the folder in use,
    // and still is: as at the start, nothing is written over its absence (a refused
    // command would otherwise leave a file of defaults for a sync tool to spread), and a
    // status would only tell the defaults. The file back, or an action in a menu, lifts
    // this.
    answer({ExitFailed, "", "plaudex: " + MissingIniCommandText(m_files) + "\n"});
    return true;
}

void TForm1::answerStatusNow(const ActionCommand& command, const RequestAnswer& answer) {
    if (!Settings) {
        answer({ExitFailed, "", "plaudex: the running copy is ending\n"});
        return;
    }
    if (refuseWhileIniMissing(answer)) {
        return;
    }
    // A status changes nothing, so it neither waits for nor closes what the user has
    // open (a menu, a box, the form): it answers at once, after the one look at the
    // file every command takes. Errors go to the caller, never into a box over a menu.
    try {
        CheckIniFile();
        RunningCopyHost host(*this);
        answer(toChannel(RunActionCommand(command, host)));
    } catch (const std::exception& e) {
        answer({ExitFailed, "", std::string("plaudex: ") + e.what() + "\n"});
    }
}

void TForm1::runRequestWhenFree(const ActionCommand& command, RequestAnswer answer, int looksLeft) {
    if (!Settings) {
        answer({ExitFailed, "", "plaudex: the running copy is ending\n"});
        return;
    }
    // A command must not run inside another one (a menu, a box, the form's edit), just as
    // a tray press does not. Each is the user's to finish, an open menu too: the digit
    // about to be pressed must still count. So the request waits, for a while, and then
    // runs on the state the user's choice left, which the next menu shows.
    if (Application->handling() || m_trayPressActive || showing()) {
        if (command.callerWaiting && !command.callerWaiting()) {
            // Its caller gave up: nobody waits for the command any more.
            answer({ExitFailed, "", "plaudex: the caller stopped waiting; nothing was done\n"});
            return;
        }
        if (looksLeft <= 0) {
            answer({ExitFailed, "", "plaudex: busy\n"});
            return;
        }
        Application->backend().callLater(BusyLookMilliseconds,
                                         [this, command, answer = std::move(answer), looksLeft] {
                                             runRequestWhenFree(command, answer, looksLeft - 1);
                                         });
        return;
    }
    if (refuseWhileIniMissing(answer)) {
        return;
    }
    Application->invokeGuarded([&] {
        // Held like a tray press, so a press while the goal question shows only
        // closes its menu.
        const PressInProgress press(m_trayPressActive);
        // What changed in the file outside shows in the answer, as in a menu.
        Application->BeforeCommand();
        RunningCopyHost host(*this);
        const ActionReply reply = RunActionCommand(command, host);
        // Answered once the file is saved; the question at the goal is the user's, not
        // the caller's, so the caller does not wait for it.
        answer(toChannel(reply));
        if (reply.goalSlot >= 0) {
            AskAtGoal(reply.goalSlot, reply.change);
        }
    });
}

namespace {

void passWhenFormExists(const ChannelRequest& request, TForm1::RequestAnswer answer,
                        int looksLeft) {
    if (Form1) {
        Form1->TakeRequest(request, std::move(answer));
        return;
    }
    // The form is still being made (its start-up may show a box): the request waits for
    // it as it would wait for any other command.
    if (looksLeft <= 0 || !Application) {
        answer({ExitFailed, "", "plaudex: busy\n"});
        return;
    }
    Application->backend().callLater(BusyLookMilliseconds,
                                     [request, answer = std::move(answer), looksLeft] {
                                         passWhenFormExists(request, answer, looksLeft - 1);
                                     });
}

}  // namespace

void PassRequestToForm(const ChannelRequest& request, TForm1::RequestAnswer answer) {
    passWhenFormExists(request, std::move(answer), BusyLooks);
}
