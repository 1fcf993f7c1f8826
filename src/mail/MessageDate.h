#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// When a message was written, in seconds since 1970 UTC: read from its Date field or, failing
/// that, from its "From " separator line. Never fails: an unreadable date is no date.
class MessageDate {
public:
    /// The time of value, the body of a Date field (RFC 5322, its obsolete forms too: no
    /// weekday or seconds, comments, two- and three-digit years, named and military zones;
    /// and what mail readers read besides: a garbled weekday, the month first, asctime).
    static std::optional<std::int64_t> ofField(std::string_view value);
    /// The time of the date on a separator line ("From sender Mon Jan  2 15:04:05 2006", a
    /// zone before or after the year, or an RFC 5322 date); without a zone it is UTC.
    static std::optional<std::int64_t> ofSeparator(std::string_view line);
    /// "YYYY-MM-DD_HHMM_" of seconds in the local time zone of the run; empty when the
    /// system cannot tell the local time of that moment.
    static std::string prefix(std::int64_t seconds);
};
