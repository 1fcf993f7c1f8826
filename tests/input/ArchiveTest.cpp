/*
 * Checks that Archive::isArchive tells zip and tar files from mailboxes by their first bytes. Each
 * case gives a beginning and whether the file ended there. An answer without a value means that
 * more bytes are needed, so once the file has ended the answer is a plain yes or no.
 */
#include "input/Archive.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

// A tar header for name, with its checksum right or off by one.
std::string tarHeader(const std::string& name, bool checksumRight) {
    std::string header(Archive::sniffedSize, '\0');
    header.replace(0, name.size(), name);
    header.replace(257, 6, std::string("ustar\0", 6));
    // The checksum counts its own eight bytes as spaces, so they are filled in before the sum. Six
    // octal digits and a null then replace seven of them, and the last space stays.
    header.replace(148, 8, "        ");
    unsigned sum = 0;
    for (const char byte : header) sum += static_cast<unsigned char>(byte);
    char field[8];
    std::snprintf(field, sizeof field, "%06o", sum + (checksumRight ? 0 : 1));
    header.replace(148, 7, std::string(field, 7));
    return header;
}

}  // namespace

TEST(Archive, ArchivesAreToldByTheirHeadersAndMailboxesAtTheirFirstFrom) {
    struct Case {
        std::string name;
        std::string start;
        bool ended;
        std::optional<bool> expected;
    };
    // In the last case 7 bytes of From line and 250 of filler put ustar at offset 257, just where
    // a tar has it.
    const std::vector<Case> cases = {
        {"a zip", "PK\x03\x04rest", false, true},
        {"an empty zip", std::string("PK\x05\x06\0\0", 6), true, true},
        {"a tar", tarHeader("Inbox", true), false, true},
        {"a tar whose checksum is wrong", tarHeader("Inbox", false), false, false},
        {"a mailbox, told before the rest arrives", "From a", false, false},
        {"too short to tell", "PK", false, std::nullopt},
        {"a beginning that could be a tar", "Inbox", false, std::nullopt},
        {"a short file that ended", "PK", true, false},
        {"an empty file", "", true, false},
        {"text without a From line", std::string(Archive::sniffedSize, 'x'), false, false},
        {"a mailbox whose text holds ustar", "From a\n" + std::string(250, 'x') + "ustar  ", false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Archive::isArchive(c.start, c.ended), c.expected);
    }
}
