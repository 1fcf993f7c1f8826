#include "platform/LocalTime.h"

#include <windows.h>

namespace {

// Between 1601 and 1970, in the 100 ns steps of a FILETIME.
constexpr std::int64_t epochInFileTime = 116444736000000000;
constexpr std::int64_t stepsPerSecond = 10000000;

}  // namespace

// The zone's rules for the year of that moment, as far as the system knows them: passing no
// zone would apply this year's summer time to every year (New York on 3 Nov 2006, an hour off).
std::optional<LocalTime> LocalTime::of(std::int64_t seconds) {
    if (seconds < -epochInFileTime / stepsPerSecond) return std::nullopt;
    const auto steps = static_cast<std::uint64_t>(seconds * stepsPerSecond + epochInFileTime);
    const FILETIME utc{static_cast<DWORD>(steps), static_cast<DWORD>(steps >> 32)};
    SYSTEMTIME universal;
    SYSTEMTIME local;
    if (!::FileTimeToSystemTime(&utc, &universal)) return std::nullopt;
    TIME_ZONE_INFORMATION zone;
    const bool ofYear = ::GetTimeZoneInformationForYear(universal.wYear, nullptr, &zone);
    if (!::SystemTimeToTzSpecificLocalTime(ofYear ? &zone : nullptr, &universal, &local))
        return std::nullopt;
    return LocalTime{local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute};
}
