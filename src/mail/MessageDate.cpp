#include "mail/MessageDate.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <span>
#include <vector>

#include "mail/Ascii.h"
#include "platform/LocalTime.h"

namespace {

constexpr std::array<std::string_view, 12> monthNames = {
    "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};

bool isDigit(char byte) { return byte >= '0' && byte <= '9'; }

// The number of an all-digit token of at most most digits.
std::optional<int> numberOf(std::string_view token, std::size_t most) {
    // The length limit also keeps value from overflowing; callers allow at most four digits. A
    // sign is not a digit, so "+5" gives nothing.
    if (token.empty() || token.size() > most) return std::nullopt;
    int value = 0;
    for (const char byte : token) {
        if (!isDigit(byte)) return std::nullopt;
        value = value * 10 + (byte - '0');
    }
    return value;
}

std::optional<int> monthOf(std::string_view token) {
    for (std::size_t index = 0; index < monthNames.size(); ++index)
        if (Ascii::equalIgnoringCase(token, monthNames[index])) return static_cast<int>(index) + 1;
    return std::nullopt;
}

// The words of text, without comments (nested, with quoted characters), split at blanks,
// line ends and commas.
std::vector<std::string_view> wordsOf(std::string_view text) {
    std::vector<std::string_view> words;
    int depth = 0;
    std::size_t start = std::string_view::npos;
    // Runs one step past the end with an imaginary blank, which closes a word that reaches the end
    // of text.
    for (std::size_t index = 0; index <= text.size(); ++index) {
        const char byte = index < text.size() ? text[index] : ' ';
        // Everything inside a comment separates, so no word starts there, and "(" itself ends a
        // word: "10:00(noon)" gives "10:00". The range from tab to carriage return includes the
        // line feeds that join folded lines.
        const bool separates = depth > 0 || byte == '(' || byte == ' ' || byte == ',' ||
                               (byte >= '\t' && byte <= '\r');
        if (separates && start != std::string_view::npos) {
            // The words are views into text, which has to outlive them.
            words.push_back(text.substr(start, index - start));
            start = std::string_view::npos;
        }
        if (byte == '(') {
            ++depth;
        } else if (depth > 0 && byte == ')') {
            --depth;
        } else if (depth > 0 && byte == '\\') {
            // Steps over the quoted character, so that "\)" does not close the comment and "\("
            // does not open another.
            ++index;
        } else if (!separates && start == std::string_view::npos) {
            start = index;
        }
    }
    return words;
}

struct ClockTime {
    int hour;
    int minute;
    int second;
};

// "HH:MM" or "HH:MM:SS".
std::optional<ClockTime> clockTimeOf(std::string_view token) {
    const std::size_t first = token.find(':');
    if (first == std::string_view::npos) return std::nullopt;
    const std::size_t second = token.find(':', first + 1);
    const auto hour = numberOf(token.substr(0, first), 2);
    // Without a second colon, second is npos and the count becomes huge; substr() then stops at
    // the end of the token. "10:05" still gives "05".
    const auto minute = numberOf(token.substr(first + 1, second - first - 1), 2);
    const auto seconds =
        second == std::string_view::npos ? std::optional<int>(0) : numberOf(token.substr(second + 1), 2);
    // Second 60 is let through for leap seconds. secondsOf() simply adds it, so 23:59:60 becomes
    // midnight of the next day.
    if (!hour || !minute || !seconds || *hour > 23 || *minute > 59 || *seconds > 60)
        return std::nullopt;
    return ClockTime{*hour, *minute, *seconds};
}

// The zone's offset from UTC in minutes. Military letters carry no trustworthy offset
// (RFC 5322 says to take them as -0000), and neither does a name that no rule knows.
int offsetOf(std::string_view zone) {
    if (zone.size() == 5 && (zone[0] == '+' || zone[0] == '-')) {
        if (const auto digits = numberOf(zone.substr(1), 4)) {
            // The digits are hours and minutes, not one number: "+0530" is 530, which gives 5 * 60
            // + 30 = 330, and "-0800" gives -480.
            const int minutes = *digits / 100 * 60 + *digits % 100;
            return zone[0] == '-' ? -minutes : minutes;
        }
    }
    static constexpr std::array<std::pair<std::string_view, int>, 8> named = {{
        {"est", -5}, {"edt", -4}, {"cst", -6}, {"cdt", -5},
        {"mst", -7}, {"mdt", -6}, {"pst", -8}, {"pdt", -7}}};
    for (const auto& [name, hours] : named)
        if (Ascii::equalIgnoringCase(zone, name)) return hours * 60;
    // "GMT" and "UT" end here as well, and 0 is their true offset.
    return 0;
}

// Two-digit years 00 to 49 are 20xx, 50 to 99 19xx; three-digit ones count from 1900.
int fullYear(std::string_view token, int year) {
    // The number of digits written decides, not the value: "99" is 1999 and "104" is 2004, but
    // "0099" stays 99.
    if (token.size() == 2) return year < 50 ? 2000 + year : 1900 + year;
    if (token.size() == 3) return 1900 + year;
    return year;
}

std::optional<std::int64_t> secondsOf(int year, int month, int day, const ClockTime& time,
                                      int offsetMinutes) {
    using namespace std::chrono;
    const year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                              std::chrono::day{static_cast<unsigned>(day)}};
    // Rejects days the month does not have, such as 0 or 30 February, which the digit checks let
    // through.
    if (!date.ok()) return std::nullopt;
    const std::int64_t days = sys_days{date}.time_since_epoch().count();
    // Local time is ahead of UTC by the offset, so it is subtracted: 2 January 1970 00:00 +0100 is
    // 86400 - 3600 = 82800. Dates before 1970 come out negative.
    return days * 86400 + time.hour * 3600 + time.minute * 60 + time.second -
           offsetMinutes * 60;
}

// A word without digits before the date: a weekday, perhaps garbled ("on," for "Mon,") or in
// another language ("Sáb,").
bool isWeekday(std::string_view word) {
    for (const char byte : word)
        if (isDigit(byte)) return false;
    return !word.empty() && !monthOf(word);
}

// The moment that words tell, in each order that mail writers use: RFC 5322's "Mon, 2 Jan 2006
// 15:04:05 -0700", the month first ("Jan 2 2006 15:04:05"), "02-Jan-2006", and asctime's "Mon
// Jan  2 15:04:05 2006", its zone after the time or after the year. Words after it are ignored.
std::optional<std::int64_t> dateOf(std::span<const std::string_view> words) {
    if (!words.empty() && isWeekday(words[0])) words = words.subspan(1);
    std::array<std::string_view, 6> parts{};
    std::size_t count = 0;
    if (!words.empty()) {
        // "02-Jan-2006" stands for three words.
        const std::string_view first = words[0];
        const std::size_t dash = first.find('-');
        const std::size_t dash2 = first.find('-', dash + 1);
        if (dash != std::string_view::npos && dash2 != std::string_view::npos &&
            first.find('-', dash2 + 1) == std::string_view::npos &&
            monthOf(first.substr(dash + 1, dash2 - dash - 1))) {
            parts[count++] = first.substr(0, dash);
            parts[count++] = first.substr(dash + 1, dash2 - dash - 1);
            parts[count++] = first.substr(dash2 + 1);
            words = words.subspan(1);
        }
    }
    for (const std::string_view word : words) {
        if (count == parts.size()) break;
        parts[count++] = word;
    }
    if (count < 4) return std::nullopt;
    const bool monthFirst = monthOf(parts[0]).has_value();
    const auto month = monthOf(parts[monthFirst ? 0 : 1]);
    const auto day = numberOf(parts[monthFirst ? 1 : 0], 2);
    std::optional<ClockTime> time = clockTimeOf(parts[2]);
    std::string_view year;
    std::string_view zone;
    if (time) {
        // asctime's order: the time, perhaps a zone, then the year.
        std::size_t next = 3;
        if (next + 1 < count && !numberOf(parts[next], 4)) zone = parts[next++];
        year = parts[next++];
        if (zone.empty() && next < count) zone = parts[next];
    } else {
        year = parts[2];
        time = clockTimeOf(parts[3]);
        if (count > 4) zone = parts[4];
    }
    const auto yearNumber = numberOf(year, 4);
    if (!day || !month || !yearNumber || year.size() < 2 || !time) return std::nullopt;
    return secondsOf(fullYear(year, *yearNumber), *month, *day, *time, offsetOf(zone));
}

}  // namespace

std::optional<std::int64_t> MessageDate::ofField(std::string_view value) {
    return dateOf(wordsOf(value));
}

std::optional<std::int64_t> MessageDate::ofSeparator(std::string_view line) {
    const std::vector<std::string_view> words = wordsOf(line);
    // "From", the sender, then the date in any form that dateOf reads; a sender of more than
    // one word is passed over.
    for (std::size_t index = 2; index < words.size(); ++index)
        if (const auto seconds = dateOf(std::span(words).subspan(index))) return seconds;
    return std::nullopt;
}

std::string MessageDate::prefix(std::int64_t seconds) {
    const auto local = LocalTime::of(seconds);
    // Within these years the text is always 16 characters, as in "2024-03-05_0900_". Otherwise it
    // is empty, and the name goes without a date.
    if (!local || local->year < 0 || local->year > 9999) return {};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d_%02d%02d_", local->year, local->month,
                  local->day, local->hour, local->minute);
    return text;
}
