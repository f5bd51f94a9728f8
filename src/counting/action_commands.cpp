#include "counting/action_commands.h"

#include <exception>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

#include "common/date_time.h"
#include "common/language.h"
#include "counting/cycle_gate.h"

namespace {

constexpr const char* StockGoalMessage = TrNoop("たまには自分に「Plaudex」もいいんじゃない？");

ActionReply failure(int exitCode, const std::string& reason) {
    ActionReply reply;
    reply.exitCode = exitCode;
    reply.err = "plaudex: " + reason + "\n";
    return reply;
}

// Why slot `n` cannot be counted now, or nothing when it can.
std::optional<std::string> whyNotCount(const RewardSlot& slot, bool paused, std::int64_t now) {
    if (paused) {
        return TrFormat("「%s」は一時無効です", {slot.Name});
    }
    if (const auto until = CycleHeldUntil(slot, now)) {
        return TrFormat("「%s」は周期のため %s までカウントできません",
                        {slot.Name, MSecsToDateTimeText(*until)});
    }
    return std::nullopt;
}

std::optional<std::string> whyNotUndo(const RewardSlot& slot, bool paused, std::int64_t now) {
    if (paused) {
        return TrFormat("「%s」は一時無効です", {slot.Name});
    }
    if (!CanUndoAt(slot, now)) {
        return TrFormat("「%s」には取り消せるカウントがありません", {slot.Name});
    }
    return std::nullopt;
}

// Stamps of a last count that could not be read, by slot: said once per command, however
// often the commit runs its decision again.
using UnreadableStamps = std::map<int, std::string>;

// Slot `n` as the gate reads it: a stamp it cannot read (a hand edit) counts as none, as
// the menu takes it, so one bad value never blocks the command or the others.
RewardSlot gateView(const RewardSlot& slot, int n, std::int64_t now, UnreadableStamps& notes) {
    std::string why;
    RewardSlot read = GateReadingOf(slot, now, &why);
    if (!why.empty()) {
        notes.emplace(n, why);
    }
    return read;
}

std::string notesText(const UnreadableStamps& notes) {
    std::string text;
    for (const auto& [n, why] : notes) {
        text += "plaudex: slot " + std::to_string(n) + ": " + why + "\n";
    }
    return text;
}

std::array<bool, SlotCount> pausedOf(const ActionHost& host) {
    std::array<bool, SlotCount> paused{};
    for (int i = 0; i < SlotCount; ++i) {
        paused[i] = host.paused(i);
    }
    return paused;
}

}  // namespace

int FindAction(const RewardSlots& slots, const std::string& action) {
    if (action.size() == 1 && action[0] >= '0' && action[0] <= '9') {
        const int n = action[0] - '0';
        return slots[n].registered() ? n : -1;
    }
    for (int i = 0; i < SlotCount; ++i) {
        if (slots[i].registered() && slots[i].Name == action) {
            return i;
        }
    }
    return -1;
}

ActionReply RunActionCommand(const ActionCommand& command, ActionHost& host) {
    try {
        const std::int64_t now = GateNow();
        UnreadableStamps notes;
        if (command.kind == ActionCommand::Kind::Status) {
            RewardSlots slots = host.slotTable();
            for (int i = 0; i < SlotCount; ++i) {
                if (slots[i].registered()) {
                    slots[i] = gateView(slots[i], i, now, notes);
                }
            }
            ActionReply reply;
            reply.out = command.json
                            ? StatusJson(slots, host.settings(), pausedOf(host), now) + "\n"
                            : StatusLines(slots, pausedOf(host), now);
            reply.err = notesText(notes);
            return reply;
        }
        const bool count = command.kind == ActionCommand::Kind::Count;
        RewardSlots& slots = host.slotTable();
        TOption& settings = host.settings();
        const std::string stamp = NowText();
        // Decided and applied inside the commit, on the file's values of that moment: a
        // count another process made meanwhile holds the gate for this one.
        std::optional<ActionReply> refused;
        std::optional<PointChange> change;
        int n = -1;
        RewardSlots before;
        std::int32_t clicksBefore = 0;
        std::int32_t pointsBefore = 0;
        const auto apply = [&] {
            refused.reset();
            change.reset();
            // The last moment before anything changes: a caller that gave up meanwhile
            // (a box or our commit lock kept it waiting) will say nothing was done.
            if (command.callerWaiting && !command.callerWaiting()) {
                refused = failure(ExitFailed, "the caller stopped waiting; nothing was done");
                return;
            }
            n = FindAction(slots, command.action);
            if (n < 0) {
                refused =
                    failure(ExitUsage, Tr("登録されていないアクションです: ") + command.action);
                return;
            }
            const RewardSlot gated = gateView(slots[n], n, now, notes);
            const auto why = count ? whyNotCount(gated, host.paused(n), now)
                                   : whyNotUndo(gated, host.paused(n), now);
            if (why) {
                refused = failure(ExitNotNow, *why);
                return;
            }
            before = slots;
            clicksBefore = settings.GetAllClickCounter();
            pointsBefore = settings.GetAllPointCounter();
            change = (count ? CountSlot : UndoSlot)(slots, settings, n, stamp);
        };
        try {
            host.commit(apply);
        } catch (const std::exception& e) {
            if (change) {
                slots = before;
                settings.SetAllClickCounter(clicksBefore);
                settings.SetAllPointCounter(pointsBefore);
            }
            ActionReply failed = failure(ExitFailed, e.what());
            failed.err = notesText(notes) + failed.err;
            return failed;
        }
        if (refused) {
            refused->err = notesText(notes) + refused->err;
            return *refused;
        }
        const RewardSlot& slot = slots[n];
        ActionReply reply;
        reply.change = *change;
        reply.err = notesText(notes);
        try {
            host.log(stamp, change->oldPoint, change->newPoint, slot.Name,
                     change->goalReached ? slot.GoalMessage : std::string());
        } catch (const std::exception& e) {
            // The change is on file already; only its history line is missing. Not a
            // failure: a script that tried again would count twice.
            reply.exitCode = ExitMaybeDone;
            reply.err += "plaudex: " +
                         TrFormat("「%s」の変更は保存しましたが、履歴に書き込めませんでした: %s",
                                  {slot.Name, e.what()}) +
                         "\n";
        }
        reply.out = slot.Name + ": " + std::to_string(change->oldPoint) + " => " +
                    std::to_string(change->newPoint) + " / " + std::to_string(slot.Goal) + "\n";
        if (change->goalReached) {
            reply.out +=
                (slot.GoalMessage.empty() ? std::string(Tr(StockGoalMessage)) : slot.GoalMessage) +
                "\n";
            reply.goalSlot = n;
        }
        return reply;
    } catch (const std::exception& e) {
        // A file that cannot be read.
        return failure(ExitFailed, e.what());
    }
}

std::string StatusLines(const RewardSlots& slots, const std::array<bool, SlotCount>& paused,
                        std::int64_t now) {
    std::string text;
    for (int i = 0; i < SlotCount; ++i) {
        const RewardSlot& slot = slots[i];
        if (!slot.registered()) {
            continue;
        }
        text += std::to_string(i) + " " + slot.Name + ": " + std::to_string(slot.NowPoint) + " / " +
                std::to_string(slot.Goal) + " ";
        if (paused[i]) {
            text += Tr("一時無効");
        } else if (const auto until = CycleHeldUntil(slot, now)) {
            text += TrFormat("%s までカウントできません", {MSecsToDateTimeText(*until)});
        } else {
            text += Tr("カウントできます");
        }
        text += "\n";
    }
    if (text.empty()) {
        text = Tr("登録されたアクションはありません") + std::string("\n");
    }
    return text;
}

std::string StatusJson(const RewardSlots& slots, const TOption& settings,
                       const std::array<bool, SlotCount>& paused, std::int64_t now) {
    using Json = nlohmann::ordered_json;
    Json actions = Json::array();
    for (int i = 0; i < SlotCount; ++i) {
        const RewardSlot& slot = slots[i];
        if (!slot.registered()) {
            continue;
        }
        const auto until = CycleHeldUntil(slot, now);
        Json action;
        action["slot"] = i;
        action["name"] = slot.Name;
        action["point"] = slot.Point;
        action["goal"] = slot.Goal;
        action["nowPoint"] = slot.NowPoint;
        action["equal"] = slot.Equal;
        action["cycle"] = slot.Cycle;
        action["cyclePattern"] = slot.CyclePattern;
        action["lastPointUpDateTime"] =
            slot.LastPointUpDateTime.empty() ? Json() : Json(slot.LastPointUpDateTime);
        action["paused"] = paused[i];
        action["canCount"] = !paused[i] && !until;
        action["canUndo"] = !paused[i] && CanUndoAt(slot, now);
        action["heldUntil"] = until ? Json(MSecsToDateTimeText(*until)) : Json();
        action["goalReached"] = GoalReached(slot);
        actions.push_back(std::move(action));
    }
    Json status;
    status["actions"] = std::move(actions);
    status["allClickCounter"] = settings.GetAllClickCounter();
    status["allPointCounter"] = settings.GetAllPointCounter();
    // A name whose bytes are no UTF-8 (an escape of a byte CP932 cannot map) must not
    // make the whole answer fail.
    return status.dump(-1, ' ', false, Json::error_handler_t::replace);
}
