/*
 * Checks the rules for Windows-style names and paths on text alone, without touching the disk.
 * isValidName judges a single name, checkCompleted a full path including its length, and parse
 * only the form of an argument.
 */
#include "commandline/PathSyntax.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

TEST(PathSyntax, NameRule) {
    // A dot or blank is refused only at the end: ".hidden" passes and "mail." fails. "?" and "*"
    // pass. The name with a null byte needs its length given, or the string would end at "a".
    const std::vector<std::pair<std::string, bool>> cases = {
        {"notes.txt", true}, {".hidden", true},  {"..x", true},    {"a b", true},
        {"a?*b", true},      {"\xc3\xa9", true}, {"", false},      {"a<b", false},
        {"a>b", false},      {"x:y", false},     {"a\"b", false},  {"a/b", false},
        {"a\\b", false},     {"a|b", false},     {"a\x01", false}, {std::string("a\0b", 3), false},
        {"a\x1f", false},    {"mail.", false},   {"...", false},   {"trailing ", false},
    };
    for (const auto& [name, valid] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(PathSyntax::isValidName(name), valid);
    }
}

TEST(PathSyntax, ACompletedPathPassesTheRulesAgainWithAtMost259Characters) {
    // 3 characters for "C:/" and 256 more make exactly 259.
    const std::string at259 = "C:/" + std::string(256, 'n');
    // Characters, not bytes: "\xd0\xaf" is one, "\xf0\x9f\x93\xac" (an emoji) two, as in UTF-16.
    std::string cyrillic259 = "C:/";
    // 3 + 254 + 2 for the emoji is 259 again, though the text has 515 bytes. One more "n" makes
    // 260 and is refused.
    for (int count = 0; count < 254; ++count) cyrillic259 += "\xd0\xaf";
    cyrillic259 += "\xf0\x9f\x93\xac";
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"C:/mail/inbox", "C:/mail/inbox"},
        {"//host/share/x", "//host/share/x"},
        {at259, at259},
        {at259 + "n", std::nullopt},
        {cyrillic259, cyrillic259},
        {cyrillic259 + "n", std::nullopt},
        {"C:/mail/a<b", std::nullopt},
        {"C:/dot./x", std::nullopt},
    };
    for (const auto& [completed, expected] : cases) {
        SCOPED_TRACE(completed);
        EXPECT_EQ(PathSyntax::checkCompleted(completed), expected);
    }
}

TEST(PathSyntax, SyntaxAcceptsDrivesThatCompletionCannotReach) {
    // "C:inbox" names a drive but no root; parse accepts it because it looks only at the form.
    for (const std::string argument : {"C:inbox", "C:\\mail\\inbox", "dir/inbox/"}) {
        SCOPED_TRACE(argument);
        EXPECT_TRUE(PathSyntax::parse(argument).has_value());
    }
    EXPECT_FALSE(PathSyntax::parse("a:b:c").has_value());
}
