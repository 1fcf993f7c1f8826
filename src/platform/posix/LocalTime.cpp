/*
 * Converts with localtime_r, which fills the caller's own struct.
 */
#include "platform/LocalTime.h"

#include <ctime>

std::optional<LocalTime> LocalTime::of(std::int64_t seconds) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm fields{};
    if (::localtime_r(&time, &fields) == nullptr) return std::nullopt;
    // tm counts years from 1900 and months from 0: 124 and 0 give 2024 and 1.
    return LocalTime{fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour,
                     fields.tm_min};
}
