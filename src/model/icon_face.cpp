/*
 * Turns the stored choice of what the icon shows into a face and, where time alone can alter it,
 * the moment to plan again. PlanIconFace hands over to openToday, which counts open actions and
 * keeps the earliest later opening, or to progress, which looks at points and goals alone. Nothing
 * is kept between calls, so the result depends on the arguments only.
 */
#include "model/icon_face.h"

#include <algorithm>

#include "base/date_time.h"
#include "model/counting_rules.h"

namespace {

// When `action`, not open now, opens by time alone: once its cycle lets it be counted and
// a day has started since its last count. None while it is paused.
std::optional<std::int64_t> opensAt(const ReminderAction& action, std::int64_t now,
                                    int dayStartHour) {
    if (!action.countableNow && !action.heldUntil) {
        return std::nullopt;
    }
    // A day starting at 4, a count on Monday at 23:00 and a hold until Tuesday 01:00 give Tuesday
    // 04:00: the later of the two limits wins.
    std::int64_t at = action.heldUntil.value_or(now);
    if (action.lastCountedAt) {
        const std::int64_t countedOn = DayNumberOf(*action.lastCountedAt, dayStartHour);
        at = std::max(at, DayStartOf(countedOn + 1, dayStartHour));
    }
    return at;
}

IconFacePlan openToday(const RewardSlots& slots, const std::vector<ActionStanding>& standings,
                       std::int64_t now, int dayStartHour) {
    IconFacePlan plan;
    int open = 0;
    for (const ActionStanding& standing : standings) {
        // The range test must come first, since the slot number indexes `slots`.
        if (standing.slot < 0 || standing.slot >= SlotCount || !slots[standing.slot].registered()) {
            continue;
        }
        // The reminders' view of it, so that both follow one rule.
        ReminderAction action;
        action.slot = standing.slot;
        action.countableNow = standing.countable();
        action.heldUntil = standing.heldUntil;
        action.lastCountedAt = StampToMSecs(slots[standing.slot].lastCountAt);
        if (StillOpenToday(action, now, dayStartHour)) {
            ++open;
            continue;
        }
        const std::optional<std::int64_t> at = opensAt(action, now, dayStartHour);
        // An action countable now and without a last count yields `now` itself, which is no future
        // change and is dropped here.
        if (at && *at > now && (!plan.changesAt || *at < *plan.changesAt)) {
            plan.changesAt = at;
        }
    }
    if (open > 0) {
        plan.face = IconFace::OpenCountOf(open);
    }
    return plan;
}

IconFacePlan progress(const RewardSlots& slots) {
    IconFacePlan plan;
    bool any = false;
    for (const RewardSlot& slot : slots) {
        if (!slot.registered()) {
            continue;
        }
        any = true;
        if (GoalReached(slot)) {
            plan.face.goalReached = true;
            continue;
        }
        // A goal of nothing or less (a hand edit) that is not reached shows no way made.
        if (slot.goal > 0 && slot.points > 0) {
            // Widened before multiplying, as 3,000,000 points times 1000 would overflow 32 bits. 2
            // points of 3 give 666; points equal to a goal that must be exceeded give 1000, cut to
            // 999.
            const std::int64_t perMille = std::int64_t{slot.points} * 1000 / slot.goal;
            plan.face.progressPerMille =
                std::max(plan.face.progressPerMille,
                         static_cast<int>(std::min<std::int64_t>(perMille, 999)));
        }
    }
    // Registered actions without points show an empty gauge; with none registered the bare mark
    // stays.
    if (any) {
        plan.face.kind = IconFace::Kind::Progress;
    }
    if (plan.face.goalReached) {
        plan.face.progressPerMille = 1000;
    }
    return plan;
}

}  // namespace

IconShows IconShowsOf(std::int32_t stored) {
    switch (stored) {
        case static_cast<std::int32_t>(IconShows::OpenToday):
            return IconShows::OpenToday;
        case static_cast<std::int32_t>(IconShows::Progress):
            return IconShows::Progress;
        default:
            return IconShows::Nothing;
    }
}

IconFacePlan PlanIconFace(IconShows shows, const RewardSlots& slots,
                          const std::vector<ActionStanding>& standings, std::int64_t now,
                          int dayStartHour) {
    switch (shows) {
        case IconShows::OpenToday:
            return openToday(slots, standings, now, dayStartHour);
        case IconShows::Progress:
            return progress(slots);
        case IconShows::Nothing:
            break;
    }
    return {};
}
