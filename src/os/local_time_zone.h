#pragma once

#include <cstdint>
#include <optional>

// The system's time zone rules. An instant here is a UTC reading on the millisecond scale
// of LocalTimeToMSecs, so the local clock reads the instant plus the zone's offset at it.
// A local time may be read at two instants (the hour the clock goes back repeats) or at
// none (the hour it skips); nothing here assumes a day of 24 hours or a 32-bit stamp.

// How far the local clock is ahead of UTC at `instant`, in milliseconds; nothing when the
// system cannot say. (One side per system.)
std::optional<std::int64_t> UtcOffsetAt(std::int64_t instant);

// The local reading of `instant`.
std::optional<std::int64_t> LocalReadingOf(std::int64_t instant);

// The instants at which the clock reads `local`. Once for most times (first == last);
// the first and the second reading of a time the change back repeats; for a time the
// change forward skips, the instant of the jump, which is when the clock passes it.
struct LocalInstants {
    std::int64_t first = 0;
    std::int64_t last = 0;
};
std::optional<LocalInstants> InstantsOfLocal(std::int64_t local);

// The instant a local time means when something is due at it: the jump for a skipped
// time, the first of a repeated one.
std::optional<std::int64_t> InstantOfLocal(std::int64_t local);
