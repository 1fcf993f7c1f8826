#include "platform/ShownName.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

TEST(ShownName, EveryAsciiByteIsShownAsItIsExactlyWhenItPrints) {
    for (int byte = 0; byte < 0x80; ++byte) {
        SCOPED_TRACE(byte);
        const std::string name = std::string("a") + static_cast<char>(byte) + "a";
        const bool prints = byte >= 0x20 && byte < 0x7f;
        const std::string shown = ShownName::of(name);
        EXPECT_EQ(shown == name, prints) << shown;
        // An escape is all that stands between the two letters, and it prints.
        if (!prints) {
            EXPECT_EQ(shown.substr(0, 2), "a\\");
        }
    }
}

TEST(ShownName, ControlBytesAndInvalidUtf8AreEscapedAsGnuTarShowsThem) {
    struct Case {
        std::string name;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"plain name.mbox", "plain name.mbox"},
        {"\a\b\t\n\v\f\r", "\\a\\b\\t\\n\\v\\f\\r"},
        {std::string("a\0b", 3), "a\\000b"},
        {"\033]0;title\a", "\\033]0;title\\a"},
        {"\x1f\x7f", "\\037\\177"},
        // A line forged after a carriage return stays on the name's line.
        {"x\rCould not open file", "x\\rCould not open file"},
        // C1 controls in UTF-8 (U+0085, U+009B), and the first character after them.
        {"\xc2\x85\xc2\x9b", "\\302\\205\\302\\233"},
        {"\xc2\xa0\xc3\xa4", "\xc2\xa0\xc3\xa4"},
        // Letters, CJK, an emoji: as they are.
        {"\xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80", "\xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80"},
        // Invalid UTF-8: a lone continuation, a cut sequence, an overlong form, a surrogate,
        // a byte no UTF-8 has.
        {"a\x80z", "a\\200z"},
        {"a\xe6\x97", "a\\346\\227"},
        {"\xc0\x80", "\\300\\200"},
        {"\xed\xa0\x80", "\\355\\240\\200"},
        {"\xff", "\\377"},
        // The backslash is no control byte: Windows paths keep their separators.
        {"C:\\Mail\\In", "C:\\Mail\\In"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(ShownName::of(c.name), c.shown);
    }
}

TEST(ShownName, ColumnsAreThoseATerminalGives) {
    struct Case {
        std::string text;
        std::size_t columns;
    };
    const std::vector<Case> cases = {
        {"", 0},
        {"Inbox", 5},
        {"\xc3\xa4pfel", 5},
        // CJK, fullwidth forms and emoji take two columns.
        {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", 6},
        {"\xef\xbc\xa1", 2},
        {"\xf0\x9f\x98\x80", 2},
        {"\xea\xb0\x80", 2},
        // Combining marks, a zero-width joiner, Hangul vowels joined to their syllable: none.
        {"e\xcc\x81", 1},
        {"a\xe2\x80\x8d"
         "b",
         2},
        {"\xe1\x84\x80\xe1\x85\xa1", 2},
        // Narrow, ambiguous and halfwidth forms: one.
        {"\xef\xbd\xb1", 1},
        {"\xc2\xb1", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ShownName::columns(c.text), c.columns);
    }
}

TEST(ShownName, TheHeadAndTheTailFitTheirColumnsAndCutBetweenCharacters) {
    const std::string cjk = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e";  // 3 characters, 6 columns
    const std::string ellipsis = "\xe2\x80\xa6";
    struct Case {
        std::string text;
        std::size_t columns;
        std::string head;
        std::string tail;
    };
    const std::vector<Case> cases = {
        {"Inbox", 10, "Inbox", "Inbox"},
        {"Inbox", 5, "Inbox", "Inbox"},
        {"Inbox", 4, "Inbo", ellipsis + "box"},
        {"Inbox", 1, "I", ellipsis},
        {"Inbox", 0, "", ""},
        // A wide character that would take the last column and one more is left out whole.
        {cjk, 6, cjk, cjk},
        {cjk, 5, "\xe6\x97\xa5\xe6\x9c\xac", ellipsis + "\xe6\x9c\xac\xe8\xaa\x9e"},
        {cjk, 4, "\xe6\x97\xa5\xe6\x9c\xac", ellipsis + "\xe8\xaa\x9e"},
        {"a" + cjk, 6, "a\xe6\x97\xa5\xe6\x9c\xac", ellipsis + "\xe6\x9c\xac\xe8\xaa\x9e"},
        // A mark stays with its letter.
        {"e\xcc\x81"
         "e\xcc\x81"
         "e\xcc\x81",
         2,
         "e\xcc\x81"
         "e\xcc\x81",
         ellipsis + "e\xcc\x81"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " in " + std::to_string(c.columns));
        EXPECT_EQ(ShownName::head(c.text, c.columns), c.head);
        EXPECT_EQ(ShownName::tail(c.text, c.columns), c.tail);
        EXPECT_LE(ShownName::columns(ShownName::tail(c.text, c.columns)), c.columns);
    }
}
