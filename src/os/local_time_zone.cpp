#include "os/local_time_zone.h"

#include <algorithm>

#include "base/date_time.h"

std::optional<std::int64_t> LocalReadingOf(std::int64_t instant) {
    const std::optional<std::int64_t> offset = UtcOffsetAt(instant);
    if (!offset) {
        return std::nullopt;
    }
    return instant + *offset;
}

std::optional<LocalInstants> InstantsOfLocal(std::int64_t local) {
    // No offset is a day or more, and no zone changes its offset twice within two days:
    // the offsets a day either side are the ones `local` can be read with.
    const std::optional<std::int64_t> before = UtcOffsetAt(local - MSecsPerDay);
    const std::optional<std::int64_t> after = UtcOffsetAt(local + MSecsPerDay);
    if (!before || !after) {
        return std::nullopt;
    }
    const auto readWith = [local](std::int64_t offset) -> std::optional<std::int64_t> {
        const std::int64_t instant = local - offset;
        const std::optional<std::int64_t> actual = UtcOffsetAt(instant);
        return actual && *actual == offset ? std::optional(instant) : std::nullopt;
    };
    const std::optional<std::int64_t> early = readWith(*before);
    const std::optional<std::int64_t> late = readWith(*after);
    if (early && late) {
        return LocalInstants{std::min(*early, *late), std::max(*early, *late)};
    }
    if (early || late) {
        const std::int64_t instant = early ? *early : *late;
        return LocalInstants{instant, instant};
    }
    if (*after <= *before) {
        // Neither reading holds and yet no hour was skipped: offsets that changed twice
        // around it. The reading before is as good a guess as any.
        const std::int64_t instant = local - *before;
        return LocalInstants{instant, instant};
    }
    // Skipped: the clock jumped from below `local` to above it. Before the jump it read
    // less than `local`, from the jump on more; find the jump to the millisecond.
    std::int64_t below = local - *after;
    std::int64_t reached = local - *before;
    while (reached - below > 1) {
        const std::int64_t middle = below + (reached - below) / 2;
        const std::optional<std::int64_t> reading = LocalReadingOf(middle);
        if (!reading) {
            return std::nullopt;
        }
        (*reading >= local ? reached : below) = middle;
    }
    return LocalInstants{reached, reached};
}

std::optional<std::int64_t> InstantOfLocal(std::int64_t local) {
    const std::optional<LocalInstants> instants = InstantsOfLocal(local);
    if (!instants) {
        return std::nullopt;
    }
    return instants->first;
}
