/*
 * Reports on the registered slots for a command or the tooltip, as text lines, as JSON or as a
 * list of standings, and finds the slot a command names. Nothing here changes a slot or a setting.
 * Free slots are skipped, so an entry's position in a result is not its slot number; each entry
 * carries that number itself. A paused flag and a cycle's hold are separate facts, and an action
 * can be counted only when neither applies.
 */
#include "model/status.h"

#include <nlohmann/json.hpp>

#include "base/date_time.h"
#include "base/language.h"
#include "model/counting_rules.h"
#include "model/cycle_gate.h"
#include "model/remind_at.h"

int FindAction(const RewardSlots& slots, const std::string& action) {
    // A lone digit never falls through to the name search: "3" gives slot 3 or -1, even if slot 5
    // holds an action named "3". "12" has two characters, so it is searched as a name.
    if (action.size() == 1 && action[0] >= '0' && action[0] <= '9') {
        const int n = action[0] - '0';
        return slots[n].registered() ? n : -1;
    }
    // When two slots bear the same name, the lowest one answers.
    for (int i = 0; i < SlotCount; ++i) {
        if (slots[i].registered() && slots[i].name == action) {
            return i;
        }
    }
    return -1;
}

std::string StatusLines(const RewardSlots& slots, const std::array<bool, SlotCount>& paused,
                        std::int64_t now, int dayStartHour) {
    std::string text;
    for (int i = 0; i < SlotCount; ++i) {
        const RewardSlot& slot = slots[i];
        if (!slot.registered()) {
            continue;
        }
        text += std::to_string(i) + " " + slot.name + ": " + std::to_string(slot.points) + " / " +
                std::to_string(slot.goal) + " ";
        // Paused is tested first, so an action that is both paused and held shows no time here.
        if (paused[i]) {
            text += Tr("一時無効");
        } else if (const auto until = CycleHeldUntil(slot, now, dayStartHour)) {
            text += TrFormat("%s までカウントできません", {MSecsToDateTimeText(*until)});
        } else {
            text += Tr("カウントできます");
        }
        text += "\n";
    }
    // Each registered slot adds at least its newline, so empty text means that none is registered.
    if (text.empty()) {
        text = Tr("登録されたアクションはありません") + std::string("\n");
    }
    return text;
}

std::string StatusJson(const RewardSlots& slots, const Settings& settings,
                       const std::array<bool, SlotCount>& paused, std::int64_t now) {
    using Json = nlohmann::ordered_json;
    // Made an array up front, so that no registered action gives [] and not null.
    Json actions = Json::array();
    for (int i = 0; i < SlotCount; ++i) {
        const RewardSlot& slot = slots[i];
        if (!slot.registered()) {
            continue;
        }
        const auto until = CycleHeldUntil(slot, now, settings.dayStartHour);
        Json action;
        action["slot"] = i;
        action["name"] = slot.name;
        action["point"] = slot.pointsPerCount;
        action["goal"] = slot.goal;
        action["nowPoint"] = slot.points;
        action["equal"] = slot.goalAtLeast;
        action["cycle"] = slot.cycleHours;
        action["cyclePattern"] = slot.calendarCycle;
        // A default Json is null, so the key is present even without a count.
        action["lastPointUpDateTime"] = slot.lastCountAt.empty() ? Json() : Json(slot.lastCountAt);
        action["paused"] = paused[i];
        action["canCount"] = !paused[i] && !until;
        action["canUndo"] = !paused[i] && CanUndoAt(slot, now, settings.dayStartHour);
        // Filled in for a paused action too, unlike the text answer, which names only the pause.
        action["heldUntil"] = until ? Json(MSecsToDateTimeText(*until)) : Json();
        action["goalReached"] = GoalReached(slot);
        // A value that is no time of day, or days that are none, mean no reminder, as the
        // program treats them; the days are null for every day.
        const ReminderSchedule remind = ScheduleOf(slot.remindAt, slot.remindDays);
        action["remindAt"] = remind.on() ? Json(FormatRemindAt(remind.times)) : Json();
        const std::string days = FormatRemindDays(remind.days);
        action["remindDays"] = remind.on() && !days.empty() ? Json(days) : Json();
        actions.push_back(std::move(action));
    }
    Json status;
    status["actions"] = std::move(actions);
    status["allClickCounter"] = settings.allClickCount;
    status["allPointCounter"] = settings.allPointCount;
    // A name whose bytes are no UTF-8 (an escape of a byte CP932 cannot map) must not
    // make the whole answer fail.
    return status.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::vector<ActionStanding> StandingsAt(const RewardSlots& slots,
                                        const std::array<bool, SlotCount>& paused, std::int64_t now,
                                        int dayStartHour) {
    std::vector<ActionStanding> standings;
    for (int n = 0; n < SlotCount; ++n) {
        if (!slots[n].registered()) {
            continue;
        }
        ActionStanding standing;
        standing.slot = n;
        standing.paused = paused[n];
        // A paused action keeps heldUntil empty, so an empty value alone does not mean it can be
        // counted; countable() checks both.
        if (!standing.paused) {
            standing.heldUntil = CycleHeldUntil(GateReadingOf(slots[n], now), now, dayStartHour);
        }
        standings.push_back(standing);
    }
    return standings;
}
