#pragma once

#include <cstdint>
#include <optional>

/// A moment on the calendar and clock of the run's local time zone.
struct LocalTime {
    int year;
    int month;  // 1 to 12
    int day;
    int hour;
    int minute;

    /// The local time of seconds since 1970 UTC, as the system's zone rules give it (the TZ
    /// variable, or the system's own zone); nothing when the system cannot tell.
    static std::optional<LocalTime> of(std::int64_t seconds);
};
