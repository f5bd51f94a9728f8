#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "counting/commands.h"
#include "store/slots.h"

// The commands another process asks for (plaudex --count, --undo, --status), run on
// the state of the running copy or on the files' own. One implementation for both, over
// the same count and undo the menu uses.

struct ActionCommand {
    enum class Kind { Count, Undo, Status };
    Kind kind = Kind::Status;
    // A registered name as the menu shows it, or a slot number 0 to 9.
    std::string action;
    // --status only: the JSON object instead of the lines for people.
    bool json = false;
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
};

// Where a command works: the running copy's memory, or the files loaded for it.
class ActionHost {
public:
    virtual ~ActionHost() = default;
    virtual RewardSlots& slotTable() = 0;
    virtual TOption& settings() = 0;
    virtual bool paused(int n) const = 0;
    // Runs `change` on the state as the file holds it now and puts what it changed on
    // file, under the commit lock; `change` may run more than once, each time on fresh
    // values, when the file changed under it. Throws naming the file when it cannot.
    virtual void commit(const std::function<void()>& change) = 0;
    // Appends a history line when the option is on; throws EInOutError.
    virtual void log(const std::string& dateText, std::int32_t oldPoints, std::int32_t newPoints,
                     const std::string& name, const std::string& message) = 0;
};

// The slot `action` names: a single digit is a slot number (so a script's
// "--count 0" always means slot 0), anything else a registered name, matched byte for
// byte. -1 when it names no registered action.
int FindAction(const RewardSlots& slots, const std::string& action);

// Runs `command` at the clock's current time, deciding on the file's values at the
// moment of the commit. A command that cannot run now (held by the cycle, paused,
// nothing to undo, its caller gone) changes nothing; a failed save takes the change back
// out of memory, so the reply and the file agree. A count that is saved but whose
// history line cannot be written answers ExitMaybeDone. A stamp of a last count that
// cannot be read (a hand edit) counts as none, as in the menu, and is said once in `err`.
ActionReply RunActionCommand(const ActionCommand& command, ActionHost& host);

// The --status answer for people: one line per registered action. Every stamp must be
// readable (RunActionCommand clears those that are not).
std::string StatusLines(const RewardSlots& slots, const std::array<bool, SlotCount>& paused,
                        std::int64_t now);
// The --status --json answer: one object, keys named as the INI names them.
std::string StatusJson(const RewardSlots& slots, const TOption& settings,
                       const std::array<bool, SlotCount>& paused, std::int64_t now);
