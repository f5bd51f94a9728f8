#pragma once

#include <cstdint>

// A local wall-clock reading, to the millisecond.
struct LocalTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// Every reading of "now" goes through the one installed clock, so that tests can
// pin the time and every time rule stays testable.
class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalTime now() const = 0;
};

// The system's local time (localtime_r on POSIX, GetLocalTime on Windows).
class SystemClock final : public Clock {
public:
    LocalTime now() const override;
};

// A clock that stands still until a test moves it.
class FixedClock final : public Clock {
public:
    explicit FixedClock(LocalTime t) : m_time(t) {}
    LocalTime now() const override { return m_time; }
    void set(LocalTime t) { m_time = t; }
    // Moves the clock forward (or back) by whole milliseconds, across day, month and
    // year boundaries.
    void advance(std::int64_t milliseconds);

private:
    LocalTime m_time;
};

// The installed clock; the system clock until a test installs another one.
const Clock& currentClock();
// Installs `clock` (nullptr restores the system clock). The caller keeps ownership.
void installClock(const Clock* clock);
