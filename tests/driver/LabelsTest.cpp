/*
 * Runs the program on small mailboxes and checks what X-Gmail-Labels headers do to the output:
 * which messages --skip-labels leaves out, and which folders --labels puts messages in. Each test
 * writes in.mbox to a temporary directory, runs there and compares the files under out, path and
 * content together, so a missing, extra or changed file fails alike. The tables of cases are run
 * with MAILCLEAVE_WRITERS at 0 and at 3, as the result must not depend on it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "support/Run.h"
#include "support/TempDir.h"

TEST(Labels, SkipLabelsLeavesOutMessagesThatCarryOneAndNumbersTheRestAsIfTheyWereNotThere) {
    // All seven share one subject, so the file names show the numbering. The third has its label
    // on a folded line and in German, the fourth a comma inside a quoted label, the fifth no blank
    // line after its header.
    const std::string mailbox =
        "From a\nSubject: x\nX-Gmail-Labels: Inbox,Spam\n\ngone\n"
        "From b\nSubject: x\nX-Gmail-Labels: Inbox,Opened\n\nkept\n"
        "From c\nSubject: x\nX-Gmail-Labels: Inbox,\n Papierkorb\n\ngone\n"
        "From d\nSubject: x\nX-Gmail-Labels: \"Clients, old\"\n\ngone\n"
        "From e\nSubject: x\nX-Gmail-Labels: Chat\n"
        "From f\nSubject: x\nStatus: D\nX-Gmail-Labels: Work\n\ndeleted\n"
        "From g\nSubject: x\n\nno labels\n";
    struct Case {
        // The label list must come second: the trace below prints options[1].
        std::vector<std::string> options;
        Files expected;
    };
    // First case: Trash also drops Papierkorb, and "clients, old" matches in spite of its case, so
    // b, f and g stay. Second: without quotes the comma separates two labels, Clients and old, and
    // d carries neither; d stays, while --skip-deleted drops f for its Status: D. Third: a, b and
    // c go, so d takes the plain x.eml.
    const std::vector<Case> cases = {
        {{"--skip-labels", "Trash,Spam,Chat,\"clients, old\""},
         {{"x.eml", "Subject: x\nX-Gmail-Labels: Inbox,Opened\n\nkept\n"},
          {"x0001.eml", "Subject: x\nStatus: D\nX-Gmail-Labels: Work\n\ndeleted\n"},
          {"x0002.eml", "Subject: x\n\nno labels\n"}}},
        {{"--skip-labels", "Spam,Trash,Chat,Clients, old", "--skip-deleted"},
         {{"x.eml", "Subject: x\nX-Gmail-Labels: Inbox,Opened\n\nkept\n"},
          {"x0001.eml", "Subject: x\nX-Gmail-Labels: \"Clients, old\"\n\ngone\n"},
          {"x0002.eml", "Subject: x\n\nno labels\n"}}},
        {{"--skip-labels", "Inbox"},
         {{"x.eml", "Subject: x\nX-Gmail-Labels: \"Clients, old\"\n\ngone\n"},
          {"x0001.eml", "Subject: x\nX-Gmail-Labels: Chat\n"},
          {"x0002.eml", "Subject: x\nStatus: D\nX-Gmail-Labels: Work\n\ndeleted\n"},
          {"x0003.eml", "Subject: x\n\nno labels\n"}}},
    };
    for (const Case& c : cases) {
        for (const std::string writers : {"0", "3"}) {
            SCOPED_TRACE(c.options[1] + ", writers: " + writers);
            // Every run writes to out, so each gets a new directory; files of an earlier run would
            // otherwise enter the comparison.
            const TempDir dir;
            writeFile(dir / "in.mbox", mailbox);
            std::vector<std::string> arguments = c.options;
            arguments.insert(arguments.end(), {"-f", "in.mbox", "-d", "out"});
            const RunResult result = runMailcleave(
                arguments, dir.path(), withEnvironment({"MAILCLEAVE_WRITERS=" + writers}));
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(filesIn(dir / "out"), c.expected);
        }
    }
    // The summary tells them from the deleted ones.
    const TempDir dir;
    writeFile(dir / "in.mbox", mailbox);
    const RunResult result = runMailcleave({"--progress", "--skip-deleted", "--skip-labels",
                                            "Spam,Trash,Chat", "-f", "in.mbox", "-d", "out"},
                                           dir.path());
    // a, c and e carry a listed label and f is deleted, which leaves b, d and g: 3 + 1 + 3 = 7.
    EXPECT_NE(result.err.find("7 messages: 3 written, 1 deleted left out, 3 left out for their "
                              "labels in "),
              std::string::npos)
        << result.err;
}

// Labels read for --skip-labels alone once sent a message of a template's folders to label
// folders that the run never made.
TEST(Labels, SkipLabelsWithATemplateOfFoldersKeepsTheTemplatesFolders) {
    const TempDir dir;
    writeFile(dir / "in.mbox",
              "From a\nSubject: one\nDate: Mon, 1 Jan 2024 10:00:00 +0000\n"
              "X-Gmail-Labels: Inbox,Work\n\n1\n"
              "From b\nSubject: two\nDate: Mon, 1 Jan 2024 10:00:00 +0000\n"
              "X-Gmail-Labels: Spam\n\n2\n");
    // The time zone is fixed because 10:00 UTC on 1 January 2024 is still 2023 in a zone eleven
    // hours behind, and the year names the folder.
    const RunResult result = runMailcleave(
        {"--skip-labels", "Spam", "--name", "{year}/{subject}", "-f", "in.mbox", "-d", "out"},
        dir.path(), withEnvironment({"TZ=UTC"}));
    EXPECT_EQ(result.status, 0) << result.err;
    const Files expected = {{"2024/one.eml", "Subject: one\nDate: Mon, 1 Jan 2024 10:00:00 "
                                             "+0000\nX-Gmail-Labels: Inbox,Work\n\n1\n"}};
    Files got;
    for (const auto& entry : boost::filesystem::recursive_directory_iterator(dir / "out"))
        if (boost::filesystem::is_regular_file(entry.path()))
            got[boost::filesystem::relative(entry.path(), dir / "out").string()] =
                readFile(entry.path());
    EXPECT_EQ(got, expected);
}

namespace {

// Every file below directory, by its path relative to it.
Files treeOf(const boost::filesystem::path& directory) {
    Files files;
    for (const auto& entry : boost::filesystem::recursive_directory_iterator(directory)) {
        // Folders are passed over, so one shows only in the path of a file inside it.
        if (!boost::filesystem::is_regular_file(entry.path())) continue;
        files[boost::filesystem::relative(entry.path(), directory).string()] =
            readFile(entry.path());
    }
    return files;
}

}  // namespace

TEST(Labels, AMessageGoesToTheFoldersOfItsLabelsHoweverItsHeaderEnds) {
    // The labels come ahead of a line of more than 1.5 MiB, and the subject that names the file
    // only after it.
    const std::string longHeader = "X-Gmail-Labels: Work\nX-Long: " +
                                   std::string(1536 * 1024, 'x') + "\nSubject: long\n\nbody\n";
    struct Case {
        const char* name;
        std::string mailbox;
        Files expected;
    };
    // Opened and Category Updates make no folder. Sent and Work make one each, so the same message
    // is expected twice, although only the end of the mailbox ends its header. Work/Clients makes
    // nested folders, and the CR must stay in the content but out of the folder's name.
    const std::vector<Case> cases = {
        {"no folder label: the output directory",
         "From a\nX-Gmail-Labels: Opened,Category Updates\nSubject: x\n\nbody\n",
         {{"x.eml", "X-Gmail-Labels: Opened,Category Updates\nSubject: x\n\nbody\n"}}},
        {"a header that never ends",
         "From a\nSubject: x\nX-Gmail-Labels: Sent,\n Work\n",
         {{"Sent/x.eml", "Subject: x\nX-Gmail-Labels: Sent,\n Work\n"},
          {"Work/x.eml", "Subject: x\nX-Gmail-Labels: Sent,\n Work\n"}}},
        {"a header longer than what waits for the folder", "From a\n" + longHeader,
         {{"Work/long.eml", longHeader}}},
        {"CRLF",
         "From a\r\nX-Gmail-Labels: Work/Clients\r\nSubject: x\r\n\r\nbody\r\n",
         {{"Work/Clients/x.eml", "X-Gmail-Labels: Work/Clients\r\nSubject: x\r\n\r\nbody\r\n"}}},
    };
    for (const Case& c : cases) {
        for (const std::string writers : {"0", "3"}) {
            SCOPED_TRACE(std::string(c.name) + ", writers: " + writers);
            const TempDir dir;
            writeFile(dir / "in.mbox", c.mailbox);
            const RunResult result =
                runMailcleave({"--labels", "-f", "in.mbox", "-d", "out"}, dir.path(),
                              withEnvironment({"MAILCLEAVE_WRITERS=" + writers}));
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(treeOf(dir / "out"), c.expected);
        }
    }
}
