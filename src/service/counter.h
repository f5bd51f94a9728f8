#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/counting_rules.h"
#include "model/icon_face.h"
#include "os/command_channel.h"
#include "service/session.h"

// What another process asks for (plaudex --count, --undo, --status), run on the running
// copy's session or on the files' own.
struct ActionCommand {
    // Count, Undo, Status or StatusJson.
    Verb verb = Verb::Status;
    // A registered name as the menu shows it, or a slot number 0 to 9.
    std::string action;
    // A request from another process: whether its caller still waits for the answer.
    // Asked just before anything changes; a caller that gave up (its time ran out, it
    // hung up) gets nothing done, since it will report nothing done. Empty: one that
    // always waits (the command line working on the files itself).
    std::function<bool()> callerWaiting = nullptr;
};

// Exit codes, the same on every system. 1, 2 and 3 mean nothing was done; 4 that it may
// have been, so a script must look (--status) before it tries again.
inline constexpr int ExitDone = 0;
inline constexpr int ExitFailed = 1;
inline constexpr int ExitUsage = 2;
inline constexpr int ExitNotNow = 3;
inline constexpr int ExitMaybeDone = 4;

struct ActionReply {
    int exitCode = ExitDone;
    std::string out;
    std::string err;
    // A count that reached its goal: the slot, for the running copy's question.
    int goalSlot = -1;
    PointChange change;
    // The conflict copies the command's commit merged on the way, for whoever tells the
    // user.
    std::vector<CopyMerge> merges;
};

// What a change made in the tray did: how its save went, and what went wrong writing its
// history line after it (the user hears of the save first, then of the line).
struct ChangeOutcome {
    SaveOutcome save;
    std::exception_ptr historyFailure;
};

// What a count or undo chosen in a menu did: the change, when there was one (the file
// may say the action is held or freed by now), and how its save and line went.
struct MenuChoiceOutcome : ChangeOutcome {
    std::optional<PointChange> change;
};

// The current time as the cycle gate sees it: the clock, seconds whole.
std::int64_t GateNow();

// Every use case of the program, once, on one session: the menus, the registration form,
// a host's menu, a request to the running copy and the command line on the files all
// come here. A count or undo is decided on the values read under the commit lock, so a
// count made meanwhile elsewhere (the command line, another machine through a synced
// folder) holds the gate for this one, whichever door it came through.
//
// History lines are written after the save; a failure to write one is thrown
// (HistoryWriteError) except by run(), which answers it.
class Counter {
public:
    explicit Counter(Session& session) : m_session(session) {}

    MenuChoiceOutcome count(int n);
    MenuChoiceOutcome undo(int n);
    void pause(int n) { m_session.pause(n); }
    // Back to no points and no last count, logged from `loggedFrom` points with `stamp`:
    // the goal question's Yes and the form's Reset alike.
    ChangeOutcome resetPoints(int n, const std::string& stamp, std::int32_t loggedFrom);

    // The slot as the registration form shows it; a free slot first takes the defaults
    // of a fresh registration.
    const RewardSlot& slotForForm(int n);
    // Stores what the person entered (see ApplyRegistration) and logs it. Returns the
    // reason it may not be stored, shown to them, or the save's outcome.
    struct RegistrationOutcome : ChangeOutcome {
        std::string refused;
    };
    RegistrationOutcome saveRegistration(int n, const RewardSlot& shown, const RewardSlot& entered);
    SaveOutcome deleteRegistration(int n);

    SaveOutcome toggleShowCountStatus();
    SaveOutcome toggleClickHistory();
    // The hour, 0 to 23, at which the person's day starts; any other number changes
    // nothing.
    SaveOutcome setDayStartHour(int hour);
    // What the tray icon shows over the mark; the file is written only when it changes.
    SaveOutcome chooseIconShows(IconShows shows);

    // Puts `values`, what `backup` holds, in place of the file's in one commit: the file as
    // that commit finds it is backed up first (nothing is restored without that), then the
    // actions, their points and counts, the lifetime counters and the options take the
    // backup's values (RestoreValues), journaled as values set, and one history line says
    // so.
    struct RestoreOutcome : ChangeOutcome {
        // The values are in place (in memory at least: `save` tells whether on file).
        bool restored = false;
        // Where the file as it was went; none when there was no file to keep.
        std::optional<Backup> keptAs;
    };
    RestoreOutcome restore(const Backup& backup, const BackupValues& values);

    // A command of another process or of the command line, decided on the file's values
    // at the moment of the commit. One that cannot run now (held by the cycle, paused,
    // nothing to undo, its caller gone) changes nothing; a failed save takes the change
    // back out of memory, so the reply and the file agree. A count that is saved but
    // whose history line cannot be written answers ExitMaybeDone. A stamp of a last count
    // that cannot be read (a hand edit) counts as none, as in the menu, and is said once.
    // A Restore names its backup by its time (see BackupsMatching); one that names none or
    // several is a wrong argument.
    ActionReply run(const ActionCommand& command);

private:
    ActionReply answer(const ActionCommand& command);
    ActionReply runRestore(const ActionCommand& command);
    // Where the INI is gone and this run holds no version of it (a sync tool took it
    // before the start), the backup's own bytes are put in its place first: their `Merged=`
    // key lets this machine's journal bring back what came after them, so the restore's
    // events tell how far it went back. True when the file was put there.
    bool placeWhereTheFileIsGone(const BackupValues& values);
    // Inside a commit, for every door: the restore's change, the file as it is kept as a
    // backup first unless `backedUp` (and then `backedUp` is set, `keptAs` names it).
    void applyRestore(const Backup& backup, const BackupValues& values, const std::string& stamp,
                      bool& backedUp, std::optional<Backup>& keptAs);
    MenuChoiceOutcome countOrUndo(int n, bool count);
    std::exception_ptr appendHistory(const std::string& stamp, std::int32_t oldPoints,
                                     std::int32_t newPoints, const std::string& name,
                                     const std::string& message);
    // After a commit whose change named its history line (willAppendHistory): the line
    // appended now unless the commit did; what kept it from the log, if anything.
    std::exception_ptr historyLineOfTheCommit(const std::string& stamp, std::int32_t oldPoints,
                                              std::int32_t newPoints, const std::string& name,
                                              const std::string& message);

    Session& m_session;
};
