#include "mail/Mail.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/TextFiles.h"
#include "support/MailBuilder.h"

namespace {

struct SplitCase {
    std::string name;
    LineQueue lines;
    std::string header;
    std::string body;
};

}  // namespace

TEST(MailSplit, HeaderEndsAtTheFirstEmptyOrCarriageReturnOnlyLine) {
    std::vector<SplitCase> cases;
    cases.push_back({"no empty line", queueOf({"A: 1", "B: 2"}), "A: 1|B: 2|", ""});
    cases.push_back({"first line empty", queueOf({"", "Subject: x", "y"}), "|", "Subject: x|y|"});
    cases.push_back(
        {"usual", queueOf({"Subject: one", "", "text", ""}), "Subject: one||", "text||"});
    cases.push_back({"later empty lines are body", queueOf({"A", "", "", "b", ""}), "A||", "|b||"});
    cases.push_back({"blank, tab and CR-CR do not end it",
                     queueOf({"A", " ", "\t", "\r\r", "", "b\r"}), "A| |\t|\r\r||", "b\r|"});
    // Where text files end lines in a line feed only, a CRLF mailbox keeps its carriage
    // returns, and a line of only one ends the header; elsewhere that line is what is left of
    // "\r\r\n", an ordinary line.
    if (TextFiles::endLinesWithCarriageReturn()) {
        cases.push_back({"CR only", queueOf({"Subject: x", "\r", "y", "", "body"}),
                         "Subject: x|\r|y||", "body|"});
    } else {
        cases.push_back({"CRLF mailbox", queueOf({"Subject: x\r", "\r", "body\r", "\r"}),
                         "Subject: x\r|\r|", "body\r|\r|"});
    }
    for (SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Mail mail(c.lines, Options());
        EXPECT_TRUE(c.lines.empty());
        EXPECT_EQ(joined(mail.header), c.header);
        EXPECT_EQ(joined(mail.body), c.body);
    }
}

TEST(MailSplit, KeepsOrderWhenTheHeaderIsTheLargerPart) {
    std::string longLine(1000, 'h');
    LineQueue pending = queueOf({longLine, longLine, "", "b"});
    const Mail mail(pending, Options());
    EXPECT_EQ(joined(mail.header), longLine + "|" + longLine + "||");
    EXPECT_EQ(joined(mail.body), "b|");
}

TEST(MailHeader, LooksUpTheFirstLineBeginningWithTheKeyIgnoringAsciiCase) {
    struct Case {
        std::vector<std::string> lines;
        std::string key;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{"Subject: Hello World  "}, "subject:", "Hello World"},
        {{"SUBJECT:x"}, "subject:", "x"},
        {{"subject:"}, "subject:", ""},
        {{"Subject: \t "}, "subject:", ""},
        {{"Subject: x\r"}, "subject:", "x"},
        {{"Subject: x\t"}, "subject:", "x"},
        {{"Subject: a  b"}, "subject:", "a  b"},
        {{"Subject: first", "Subject: second"}, "subject:", "first"},
        {{"Subject: part one", "\tpart two"}, "subject:", "part one"},
        {{"Subjects: x"}, "subject:", ""},
        {{" Subject: x"}, "subject:", ""},
        {{"Subject : x"}, "subject:", ""},
        {{"X-Subject: x"}, "subject:", ""},
        {{"Subj"}, "subject:", ""},
        {{"  To: x  ", "Subject: y"}, "", "To: x"},
        {{"Sub\xe9ject: x"}, "sub\xc9ject:", ""},
        {{"", "Subject: after the header"}, "subject:", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.front() + " / " + c.key);
        LineQueue pending;
        for (const std::string& line : c.lines) pending.pushBack(line);
        const Mail mail(pending, Options());
        EXPECT_EQ(mail.getHeader(c.key), c.expected);
        EXPECT_EQ(mail.getHeader(c.key), c.expected);
    }
}

TEST(LineQueue, WritesAdjacentLinesAsOneRunAndSplitsAtDroppedBytes) {
    LineQueue queue = queueOf({"ab", ">c", "d"});
    queue.dropLeadingBytes(1, 1);
    std::vector<std::string> runs;
    queue.forEachRun([&](const char* data, std::size_t size) { runs.emplace_back(data, size); });
    EXPECT_EQ(runs, (std::vector<std::string>{withLineEnds("ab\n"), withLineEnds("c\nd\n")}));
    queue.popFront();
    EXPECT_EQ(joined(queue), "c|d|");
}
