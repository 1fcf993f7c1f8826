/*
 * Checks the date and time prefix that MessageDate::prefix makes from seconds since 1970. The
 * prefix depends on TZ, which belongs to the whole process, so each case sets its zone first and
 * the fixture restores the old one afterwards.
 */
#include "mail/MessageDate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>

namespace {

// Sets TZ for one test and puts the old value back.
class TimeZone : public ::testing::Test {
protected:
    void use(const char* zone) {
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    void TearDown() override {
        if (old_) ::setenv("TZ", old_->c_str(), 1); else ::unsetenv("TZ");
        ::tzset();
    }

private:
    // Read while the fixture is built, before a test can call use, and copied, as setenv may
    // invalidate what getenv returned. No value means that TZ was unset, which is not the same as
    // empty.
    std::optional<std::string> old_ =
        std::getenv("TZ") ? std::optional<std::string>(std::getenv("TZ")) : std::nullopt;
};

}  // namespace

TEST_F(TimeZone, ThePrefixIsInTheLocalTimeOfTheRun) {
    struct Case {
        const char* zone;
        std::int64_t seconds;
        const char* expected;
    };
    // Seconds are dropped, not rounded: 12:08:34 in Berlin gives 1208.
    const Case cases[] = {
        {"UTC", 978343200, "2001-01-01_1000_"},           // 2001-01-01T10:00:00Z
        {"Europe/Berlin", 978343200, "2001-01-01_1100_"},  // winter time
        {"Europe/Berlin", 994586914, "2001-07-08_1208_"},  // summer time, 2001-07-08T10:08:34Z
        {"America/New_York", 978307200, "2000-12-31_1900_"},  // the day before
        {"UTC", 0, "1970-01-01_0000_"},
        {"UTC", -631152000, "1950-01-01_0000_"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.seconds));
        use(c.zone);
        EXPECT_EQ(MessageDate::prefix(c.seconds), c.expected);
    }
}
