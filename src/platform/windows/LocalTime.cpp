#include "platform/LocalTime.h"

#include <windows.h>

#include <unicode/timezone.h>

#include <chrono>
#include <memory>

namespace {

// Between 1601 and 1970, in the 100 ns steps of a FILETIME.
constexpr std::int64_t epochInFileTime = 116444736000000000;
constexpr std::int64_t stepsPerSecond = 10000000;

// The zone that the system's settings name, in ICU's database, which has its rules of every
// year (Windows keeps past rules for a few zones and years only: Berlin's July 1975, a year
// without summer time there, would be an hour off); none where ICU cannot tell it.
const icu::TimeZone* systemZone() {
    static const std::unique_ptr<icu::TimeZone> zone = [] {
        std::unique_ptr<icu::TimeZone> detected(icu::TimeZone::detectHostTimeZone());
        if (detected && *detected == icu::TimeZone::getUnknown()) detected.reset();
        return detected;
    }();
    return zone.get();
}

std::optional<std::int64_t> offsetSeconds(std::int64_t seconds) {
    const icu::TimeZone* zone = systemZone();
    if (zone == nullptr) return std::nullopt;
    int32_t raw = 0;
    int32_t summer = 0;
    UErrorCode error = U_ZERO_ERROR;
    zone->getOffset(static_cast<UDate>(seconds) * 1000.0, false, raw, summer, error);
    if (U_FAILURE(error)) return std::nullopt;
    return (raw + summer) / 1000;
}

// The system's own rules for the year of that moment, where ICU knows no zone.
std::optional<LocalTime> ofSystemRules(std::int64_t seconds) {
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

}  // namespace

std::optional<LocalTime> LocalTime::of(std::int64_t seconds) {
    if (seconds < -epochInFileTime / stepsPerSecond) return std::nullopt;
    const auto offset = offsetSeconds(seconds);
    if (!offset) return ofSystemRules(seconds);
    using namespace std::chrono;
    const sys_seconds moment{std::chrono::seconds{seconds + *offset}};
    const sys_days day = floor<days>(moment);
    const year_month_day date{day};
    const hh_mm_ss clock{moment - day};
    return LocalTime{static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
                     static_cast<int>(static_cast<unsigned>(date.day())),
                     static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count())};
}
