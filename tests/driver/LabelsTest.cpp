#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/Run.h"
#include "support/TempDir.h"

TEST(Labels, SkipLabelsLeavesOutMessagesThatCarryOneAndNumbersTheRestAsIfTheyWereNotThere) {
    const std::string mailbox =
        "From a\nSubject: x\nX-Gmail-Labels: Inbox,Spam\n\ngone\n"
        "From b\nSubject: x\nX-Gmail-Labels: Inbox,Opened\n\nkept\n"
        "From c\nSubject: x\nX-Gmail-Labels: Inbox,\n Papierkorb\n\ngone\n"
        "From d\nSubject: x\nX-Gmail-Labels: \"Clients, old\"\n\ngone\n"
        "From e\nSubject: x\nX-Gmail-Labels: Chat\n"
        "From f\nSubject: x\nStatus: D\nX-Gmail-Labels: Work\n\ndeleted\n"
        "From g\nSubject: x\n\nno labels\n";
    struct Case {
        std::vector<std::string> options;
        Files expected;
    };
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
    EXPECT_NE(result.err.find("7 messages: 3 written, 1 deleted left out, 3 left out for their "
                              "labels in "),
              std::string::npos)
        << result.err;
}
