#include "commandline/PathSyntax.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

TEST(PathSyntax, NameRule) {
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

TEST(PathSyntax, CompletesAgainstTheWorkingDirectoryOrRejects) {
    const std::string cwd = "/work";
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"inbox", "/work/inbox"},
        {"dir/inbox/", "/work/dir/inbox"},
        {"dir\\inbox", "/work/dir/inbox"},
        {".", "/work"},
        {"./a/../b", "/work/b"},
        {"../../..", "/"},
        {"/abs/./x", "/abs/x"},
        {"\\abs", "/abs"},
        {"//host/x", "/host/x"},
        {"\\\\host\\x", "/host/x"},
        {"//host/../y", "/y"},
        {"//./x", "/x"},
        {"//../x/..", "/"},
        {"", ""},
        {"dir//inbox", std::nullopt},
        {"/a//b", std::nullopt},
        {"a<b", std::nullopt},
        {"a|b", std::nullopt},
        {"a\"b", std::nullopt},
        {"dir/a\tb", std::nullopt},
        {"blank /x", std::nullopt},
        {"dot./x", std::nullopt},
        {"a:b:c", std::nullopt},
        {"C:inbox", std::nullopt},
        {"C:\\mail\\inbox", std::nullopt},
        {"prn:", std::nullopt},
        {"//ho<st/x", std::nullopt},
        {"//:x/a", std::nullopt},
        {std::string(254, 'n'), std::nullopt},
        {std::string(253, 'n'), "/work/" + std::string(253, 'n')},
    };
    for (const auto& [argument, expected] : cases) {
        SCOPED_TRACE(argument);
        EXPECT_EQ(PathSyntax::complete(argument, cwd), expected);
    }
    EXPECT_EQ(PathSyntax::complete("x", "/bad:dir"), std::nullopt);
    EXPECT_EQ(PathSyntax::complete("/x", "/bad:dir"), "/x");
}

TEST(PathSyntax, SyntaxAcceptsDrivesThatCompletionCannotReach) {
    for (const std::string argument : {"C:inbox", "C:\\mail\\inbox", "dir/inbox/"}) {
        SCOPED_TRACE(argument);
        EXPECT_TRUE(PathSyntax::parse(argument).has_value());
    }
    EXPECT_FALSE(PathSyntax::parse("a:b:c").has_value());
}
