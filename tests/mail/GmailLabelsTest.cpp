/*
 * Checks how the X-Gmail-Labels field of a mail header becomes a list of labels, and how those
 * labels are then sorted into kinds, turned into folders and matched against a user's list.
 * Reading has state: an object takes the header piece by piece, in order, with the first piece of
 * each line flagged, and answers from what it gathered. The other questions are static functions
 * on plain text, so their tests are tables that need no header at all. Matching a message brings
 * both sides together, the labels read from its header and a list cut from an option's text.
 */
#include "mail/GmailLabels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/Tables.h"

namespace {

using Labels = std::vector<std::string>;

// The header lines, each handed on in pieces of at most pieceSize bytes.
GmailLabels readLines(const std::vector<std::string>& lines, std::size_t pieceSize) {
    // One object takes all the lines, since whether a line continues the field depends on the
    // lines before it.
    GmailLabels labels;
    for (const std::string& line : lines) {
        // The test for at == 0 lets an empty line through once, as one empty piece; on size alone
        // it would never be handed on. The same comparison gives the flag that tells a new line
        // from the rest of a long one: 26 bytes in pieces of 16 arrive as 16 bytes with true, then
        // 10 with false.
        for (std::size_t at = 0; at == 0 || at < line.size(); at += pieceSize)
            labels.readHeader(std::string_view(line).substr(at, pieceSize), at == 0);
    }
    return labels;
}

}  // namespace

TEST(GmailLabels, AFieldGivesItsLabelsAsTakeoutWritesThem) {
    // A row holds a title, the escaped field, and then one column for each label expected. A row
    // that ends after the field therefore expects no labels.
    for (const auto& row : readTable("labels.tsv")) {
        SCOPED_TRACE(row[0]);
        Labels expected;
        for (std::size_t column = 2; column < row.size(); ++column)
            expected.push_back(unescape(row[column]));
        EXPECT_EQ(GmailLabels::parse(unescape(row[1])), expected);
    }
}

// A plain ASCII field is read without the decoder; an encoded word after it takes the decoder's
// way, which must read the rest alike, for every ASCII byte. (At the ends of the field, the
// table's rows check the trimming.)
TEST(GmailLabels, APlainFieldIsReadAsTheDecoderReadsIt) {
    for (int byte = 0; byte < 0x80; ++byte) {
        // Built by count, so that byte 0 is a real character in the middle and does not end the
        // string. For the comma the value is two labels, "a" and "b", and the expectation below
        // grows to three.
        const std::string value = "a" + std::string(1, static_cast<char>(byte)) + "b";
        SCOPED_TRACE("byte " + std::to_string(byte));
        Labels expected = GmailLabels::parse(value);
        expected.push_back("z");
        // The added label must come out on its own after each byte, so even a lone quote inside a
        // label may not hide the comma that follows it.
        EXPECT_EQ(GmailLabels::parse(value + ",=?UTF-8?Q?z?="), expected);
    }
}

TEST(GmailLabels, OnlyTheFirstFieldCountsWithItsContinuedLinesInAnyPieces) {
    struct Case {
        std::vector<std::string> lines;
        Labels expected;
    };
    // A line that starts with a space or tab belongs to the field above it, whichever that is: "
    // Work" after "Subject: x" adds nothing, and an indented "X-Gmail-Labels:" is only more
    // subject. A second labels field is ignored, and the name must match up to its colon, in any
    // case.
    const std::vector<Case> cases = {
        {{"X-Gmail-Labels: Inbox,Work"}, {"Inbox", "Work"}},
        {{"x-gmail-labels:Inbox"}, {"Inbox"}},
        {{"X-Gmail-Labels: Inbox,", " Work/Clients,", "\tHome", "Subject: x"},
         {"Inbox", "Work/Clients", "Home"}},
        {{"X-Gmail-Labels: Inbox", "X-Gmail-Labels: Work"}, {"Inbox"}},
        {{"X-Gmail-Labels: Inbox", "Subject: x", " Work"}, {"Inbox"}},
        {{"Subject: x", " X-Gmail-Labels: Work"}, {}},
        {{"X-Gmail-Labels-Old: Work"}, {}},
        {{"X-Gmail-Label: Work"}, {}},
        {{"X-GM-THRID: 1", "X-Gmail-Labels: Sent,\"a, b\""}, {"Sent", "a, b"}},
    };
    for (const Case& c : cases) {
        // The splitter hands on a line's first 16 bytes at least in its first piece.
        for (const std::size_t pieceSize : {std::size_t(16), std::size_t(17), std::size_t(100)}) {
            // "X-Gmail-Labels: " is exactly 16 bytes, so pieces of 16 part the name from its
            // value, pieces of 17 carry one byte of the value along, and pieces of 100 hold each
            // of these lines whole.
            SCOPED_TRACE(c.lines.front() + ", pieces of " + std::to_string(pieceSize));
            EXPECT_EQ(readLines(c.lines, pieceSize).labels(), c.expected);
        }
    }
}

TEST(GmailLabels, AVeryLongFieldIsKeptOnlyAsFarAsAnyAccountNeeds) {
    // As long as the whole limit, so with "Inbox," before it the field must overflow inside this
    // label.
    const std::string label(GmailLabels::mostFieldBytes, 'x');
    const Labels labels = readLines({"X-Gmail-Labels: Inbox," + label + ",Work"}, 4096).labels();
    // Fatal, because the checks below index into the list.
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0], "Inbox");
    // The limit counts from just after the colon, the space included: " Inbox," takes 7 bytes and
    // the cut label gets what remains. "Work" lies beyond the limit and is lost.
    EXPECT_EQ(labels[1].size(), GmailLabels::mostFieldBytes - std::string(" Inbox,").size());
}

TEST(GmailLabels, FoldersAreTheLabelsGmailShowsAsFoldersStatesAndTabsAreNot) {
    using Kind = GmailLabels::Kind;
    struct Case {
        const char* label;
        Kind kind;
    };
    // Labels are compared whole and without regard to case, also outside ASCII, as "GEÖFFNET"
    // shows. An accent still counts, so "Entwurfe" is a user's label, and so is the empty one.
    const Case cases[] = {
        {"Inbox", Kind::inbox},         {"INBOX", Kind::inbox},
        {"Sent", Kind::sent},           {"Drafts", Kind::drafts},
        {"Spam", Kind::system},         {"Trash", Kind::system},
        {"Starred", Kind::system},      {"Important", Kind::system},
        {"Chat", Kind::system},         {"Archived", Kind::system},
        {"Opened", Kind::state},        {"Unread", Kind::state},
        {"Category Personal", Kind::state},
        {"Category Social", Kind::state},
        {"Category Promotions", Kind::state},
        {"Category Updates", Kind::state},
        {"Category Forums", Kind::state},
        {"IMAP_$NotJunk", Kind::state}, {"IMAP_Junk", Kind::state},
        {"Posteingang", Kind::inbox},   {"Gesendet", Kind::sent},
        {"Entwürfe", Kind::drafts},     {"Papierkorb", Kind::system},
        {"Wichtig", Kind::system},      {"Archiviert", Kind::system},
        {"Geöffnet", Kind::state},      {"GEÖFFNET", Kind::state},
        {"Ungelesen", Kind::state},     {"Kategorie Soziale Netzwerke", Kind::state},
        {"Boîte de réception", Kind::inbox},
        {"Messages envoyés", Kind::sent},
        {"Brouillons", Kind::drafts},   {"Corbeille", Kind::system},
        {"Ouvert", Kind::state},        {"Non lus", Kind::state},
        {"Catégorie Réseaux sociaux", Kind::state},
        {"Recibidos", Kind::inbox},     {"Enviados", Kind::sent},
        {"Borradores", Kind::drafts},   {"Papelera", Kind::system},
        {"Abierto", Kind::state},       {"No leídos", Kind::state},
        {"Categoría Social", Kind::state},
        {"Safata d'entrada", Kind::inbox},
        {"Enviats", Kind::sent},        {"Esborranys", Kind::drafts},
        {"Paperera", Kind::system},     {"Correu brossa", Kind::system},
        {"Obert", Kind::state},         {"No llegits", Kind::state},
        {"Categoria Social", Kind::state},
        // User labels that only look like one of Gmail's.
        {"Work", Kind::user},           {"Inboxes", Kind::user},
        {"Category", Kind::user},       {"Categorized", Kind::user},
        {"Sent/2023", Kind::user},      {"IMAP", Kind::user},
        {"Entwurfe", Kind::user},       {"", Kind::user},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(GmailLabels::kindOf(c.label), c.kind);
    }
}

TEST(GmailLabels, FoldersComeInboxSentDraftsThenUserLabelsThenTheRest) {
    struct Case {
        Labels labels;
        Labels folders;
    };
    // Inbox, Sent and Drafts have fixed places whatever order they came in. User labels and then
    // system labels keep the order of the message and are not sorted: Zeta stays before Alpha.
    // States are dropped, so a message with nothing else gets no folder.
    const std::vector<Case> cases = {
        {{}, {}},
        {{"Opened", "Category Updates", "IMAP_Junk"}, {}},
        {{"Archived", "Opened"}, {"Archived"}},
        {{"Trash", "Work", "Drafts", "Sent", "Opened", "Inbox"},
         {"Inbox", "Sent", "Drafts", "Work", "Trash"}},
        {{"Important", "Zeta", "Chat", "Alpha"}, {"Zeta", "Alpha", "Important", "Chat"}},
        {{"Geöffnet", "Wichtig", "Posteingang", "Kunden"}, {"Posteingang", "Kunden", "Wichtig"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.labels));
        EXPECT_EQ(GmailLabels::folders(c.labels), c.folders);
    }
}

TEST(GmailLabels, ANestedLabelIsAPathOfFoldersEmptyPartsKept) {
    // There is always one part more than there are slashes: "a//b/" has three and gives four
    // parts, and the empty label gives one empty part. A part such as ".." comes back as it
    // stands, so the split alone does not make it fit for a folder's name.
    const std::pair<const char*, Labels> cases[] = {
        {"Work", {"Work"}},
        {"Work/Clients", {"Work", "Clients"}},
        {"Work/Clients/2024", {"Work", "Clients", "2024"}},
        {"/x", {"", "x"}},
        {"../x", {"..", "x"}},
        {"a//b/", {"a", "", "b", ""}},
        {"", {""}},
    };
    for (const auto& [label, path] : cases) {
        SCOPED_TRACE(label);
        EXPECT_EQ(GmailLabels::folderPath(label), path);
    }
}

TEST(GmailLabels, ANameNamesItsLabelButForCaseAndGmailsOwnInAnyLanguage) {
    struct Case {
        const char* name;
        const char* label;
        bool names;
    };
    // Being of the same kind is not enough: Trash and Spam are both system labels, and two
    // categories are both states, yet neither pair matches. Translations match in both directions,
    // and a label does not stand for those nested below it.
    const Case cases[] = {
        {"Work", "Work", true},
        {"work", "Work", true},
        {"Büro", "BÜRO", true},
        {"Work", "Work/Clients", false},
        {"Work", "Workshop", false},
        {"Trash", "Papierkorb", true},
        {"Trash", "Corbeille", true},
        {"Spam", "Correu brossa", true},
        {"Chat", "Xat", true},
        {"Trash", "Spam", false},
        {"Unread", "Ungelesen", true},
        {"Category Social", "Category Social", true},
        {"Category Social", "Category Updates", false},
        {"IMAP_Junk", "IMAP_NonJunk", false},
        {"Papierkorb", "Trash", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.label);
        EXPECT_EQ(GmailLabels::names(c.name, c.label), c.names);
    }
}

TEST(GmailLabels, AMessageCarriesANameOfTheListOrNot) {
    struct Case {
        std::vector<std::string> lines;
        const char* list;
        bool carries;
    };
    // A list entry must match a whole label: "a" does not find "a, b", nor does "Work" find
    // "Work/Clients". Without a labels field, or with an empty list, the answer is no.
    const std::vector<Case> cases = {
        {{"X-Gmail-Labels: Inbox,Spam"}, "Spam,Trash,Chat", true},
        {{"X-Gmail-Labels: Inbox,Papierkorb"}, "Spam,Trash,Chat", true},
        {{"X-Gmail-Labels: Inbox,Work"}, "Spam,Trash,Chat", false},
        {{"X-Gmail-Labels: Inbox,\"a, b\""}, "\"a, b\"", true},
        {{"X-Gmail-Labels: Inbox,\"a, b\""}, "a", false},
        {{"X-Gmail-Labels: Inbox,Work/Clients"}, "Work/Clients", true},
        {{"X-Gmail-Labels: Inbox,Work/Clients"}, "Work", false},
        {{"Subject: Spam"}, "Spam", false},
        {{"X-Gmail-Labels: Inbox"}, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.front() + " / " + c.list);
        EXPECT_EQ(readLines(c.lines, 100).carriesAny(GmailLabels::listOf(c.list)), c.carries);
    }
}

TEST(GmailLabels, AListIsCutAtCommasOutsideQuotes) {
    // The parentheses keep the preprocessor from taking the commas between the braces for further
    // macro arguments.
    EXPECT_EQ(GmailLabels::listOf("Spam,Trash, Chat"), (Labels{"Spam", "Trash", "Chat"}));
    // Unlike the parts of a nested label, empty entries are dropped: the two commas at the end add
    // nothing.
    EXPECT_EQ(GmailLabels::listOf("\"a, b\",c,,"), (Labels{"a, b", "c"}));
    EXPECT_EQ(GmailLabels::listOf(""), Labels{});
}
