#include "mail/Manifest.h"

#include <gtest/gtest.h>

#include <string>

// A field that loses its quotes, or lets bytes through that are no UTF-8, breaks the file for
// every reader of CSV.
TEST(Manifest, FieldsAreQuotedWhereNeededAndAlwaysUtf8) {
    const struct {
        std::string text;
        std::string field;
    } rows[] = {
        {"plain text", "plain text"},
        {"", ""},
        {"Doe, Jane", "\"Doe, Jane\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\ronly", "\"cr\ronly\""},
        {"Gr\xC3\xBC\xC3\x9F" "e \xE4\xB8\xAD\xF0\x9F\x93\xA7", "Gr\xC3\xBC\xC3\x9F" "e \xE4\xB8\xAD\xF0\x9F\x93\xA7"},
        // Latin-1 as written, an overlong form, a surrogate, a cut sequence.
        {"caf\xE9", "caf\xEF\xBF\xBD"},
        {"\xC0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xE4\xB8", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(Manifest::field(row.text), row.field);
    }
}

// Days counted wrong across a leap day or before 1970 give another date.
TEST(Manifest, DatesAreUtcInIso8601) {
    const struct {
        std::int64_t seconds;
        const char* text;
    } rows[] = {
        {0, "1970-01-01T00:00:00Z"},
        {-1, "1969-12-31T23:59:59Z"},
        {951782400, "2000-02-29T00:00:00Z"},
        {951868799, "2000-02-29T23:59:59Z"},
        {1764580500, "2025-12-01T09:15:00Z"},
        {4107542400, "2100-03-01T00:00:00Z"},
        {-2208988800, "1900-01-01T00:00:00Z"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(Manifest::utcText(row.seconds), row.text);
    }
}
