/*
 * Checks MessageDate against the rows of dates.tsv, each with a name, the kind of text, the
 * escaped text and the expected moment. A separator goes to ofSeparator, any other kind to
 * ofField.
 */
#include "mail/MessageDate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <sstream>

#include "support/Tables.h"

namespace {

// "2001-01-01T09:00:00Z" as seconds since 1970.
std::optional<std::int64_t> secondsOf(const std::string& stamp) {
    if (stamp == "none") return std::nullopt;
    int year, month, day, hour, minute, second;
    char dash, dash2, letterT, colon, colon2;
    std::istringstream text(stamp);
    // Streams read decimal by default, so 08 and 09 are no octal errors. The final Z stays unread.
    text >> year >> dash >> month >> dash2 >> day >> letterT >> hour >> colon >> minute >> colon2 >>
        second;
    using namespace std::chrono;
    const sys_days days{std::chrono::year{year} / month / day};
    // For 2001-01-01T09:00:00Z this is 11323 * 86400 + 9 * 3600 = 978339600.
    return days.time_since_epoch().count() * 86400 + hour * 3600 + minute * 60 + second;
}

}  // namespace

// The table is checked against Python's email package as well (email_reference_test.py).
TEST(MessageDate, ReadsEveryCaseOfTheTable) {
    for (const auto& row : readTable("dates.tsv")) {
        // An assertion, because the lines below index the columns.
        ASSERT_EQ(row.size(), 5u) << row.front();
        SCOPED_TRACE(row[0]);
        const std::string text = unescape(row[2]);
        const auto seconds =
            row[1] == "separator" ? MessageDate::ofSeparator(text) : MessageDate::ofField(text);
        EXPECT_EQ(seconds, secondsOf(row[3]));
    }
}
