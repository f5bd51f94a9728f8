#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

// The process in the time zone `name` (an Olson name such as "Europe/Berlin") for the
// object's life, then back in the one it had. Windows reads its zone once, at start
// (Wine from the TZ it was started with): there a case of another zone is not active,
// and the test passes it over; ctest runs those tests once per zone with TZ set.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* name) {
        const char* tz = std::getenv("TZ");
#ifdef _WIN32
        m_active = tz != nullptr && std::string(tz) == name;
#else
        if (tz != nullptr) {
            m_saved = tz;
        }
        setenv("TZ", name, 1);
        tzset();
        m_active = true;
#endif
    }
    ~ScopedTimeZone() {
#ifndef _WIN32
        if (m_saved) {
            setenv("TZ", m_saved->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
#endif
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

    // Whether the process is in that zone now.
    bool active() const {
        return m_active;
    }

private:
    std::optional<std::string> m_saved;
    bool m_active = false;
};
