#pragma once

#include <cstdint>

// Milliseconds from the wall-clock time `now` to the wall-clock time `wakeAt`, both
// local, through the system's time zone rules (local_time_zone.h): on a day whose clock
// moves for daylight saving, 00:00 to 09:00 is 8 or 10 hours of waiting, not 9. A
// wall-clock time the change skipped is the instant the clock jumped over it; one it
// repeats, its first reading still to come. Never below zero.
std::int64_t WallClockDelay(std::int64_t now, std::int64_t wakeAt);
