/*
 * Checks how one quoting character is taken off the front of a line such as ">From here", and when
 * the line must stay as it is. Two ways through QuotingJudge have to agree: unbitstuffLine on a
 * whole line, and begin, take and writeStart on a line that arrives in pieces. expectAll runs a
 * table of lines through both, the second with every possible cut, so a new row covers both at
 * once. The options decide the quoting character, the characters that may stand between it and
 * From, and whether a blank must follow.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Options.h"
#include "mail/QuotingJudge.h"
#include "support/MailBuilder.h"

namespace {

struct Case {
    std::string line;
    std::string expected;
};

std::string unbitstuffed(const std::string& line, const Options& options) {
    std::string_view view = line;
    // The view is changed in place and still points into line, so the result is copied out before
    // it is returned.
    QuotingJudge::unbitstuffLine(view, options);
    return std::string(view);
}

// The line as the splitter writes it when it comes in two pieces, cut after size bytes: the
// judge reads on until it decides, and what it has read goes out as it says.
std::string judgedInTwo(const std::string& line, std::size_t size, const Options& options) {
    QuotingJudge judge(options);
    judge.begin();
    const std::string_view first = std::string_view(line).substr(0, size);
    const std::string_view second = std::string_view(line).substr(size);
    std::string_view rest;
    // take returns how many bytes of the piece the judge has read. If it has decided, the rest
    // starts there in the whole line and spans what is left of the first piece and all of the
    // second. Otherwise the first piece is used up and the count applies to the second.
    const std::size_t taken = judge.take(first);
    if (judge.decided()) {
        rest = std::string_view(line).substr(taken);
    } else {
        rest = second.substr(judge.take(second));
    }
    std::string out;
    // Writes out the bytes the judge has read, without the quoting character if the line was
    // quoted. It has to come after the last take and before the rest is appended.
    judge.writeStart([&](const char* data, std::size_t count) { out.append(data, count); });
    return out.append(rest);
}

// Each line, and, since the splitter may get a long line in pieces, the line cut anywhere,
// gives the same result.
void expectAll(const Options& options, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE("line \"" + c.line + "\"");
        EXPECT_EQ(unbitstuffed(c.line, options), c.expected);
        // Only a line that begins with the quoting character is given to the judge in pieces. The
        // test for an empty line comes first because front() needs a character.
        if (!options.unbitstuff || c.line.empty() || c.line.front() != options.unbitstuffChar)
            continue;
        // Both pieces hold at least one byte, so a line of a single character is not cut at all.
        for (std::size_t size = 1; size < c.line.size(); ++size)
            EXPECT_EQ(judgedInTwo(c.line, size, options), c.expected) << "cut at " << size;
    }
}

Options unbitstuffing() {
    Options options;
    options.unbitstuff = true;
    return options;
}

}  // namespace

TEST(Unbitstuff, DefaultsRemoveOneGreaterThanBeforeFromAndBlank) {
    // However many there are, only one > goes, so each level of quoting can be undone in turn. A
    // blank must follow From, which leaves ">From" and ">Fromage" alone.
    expectAll(unbitstuffing(), {
                                   {">From here", "From here"},
                                   {">>From here", ">From here"},
                                   {">>>From ", ">>From "},
                                   {">From ", "From "},
                                   {">From", ">From"},
                                   {">from here", ">from here"},
                                   {"> From here", "> From here"},
                                   {">Fromage", ">Fromage"},
                                   {"From here", "From here"},
                                   {">", ">"},
                                   {">>>", ">>>"},
                                   {"", ""},
                               });
}

TEST(Unbitstuff, ThunderbirdRemovesOneBlankBeforeBlanksAndGreaterThanAndFrom) {
    // Here the blank is the quoting character, and blanks and > may stand before From. No blank is
    // needed after it, so " Fromage" loses its first one; the x in " x From" breaks the run.
    expectAll(thunderbirdOptions(), {
                                        {" From here", "From here"},
                                        {"  From here", " From here"},
                                        {" >From here", ">From here"},
                                        {" From", "From"},
                                        {" Fromage", "Fromage"},
                                        {">From here", ">From here"},
                                        {" from here", " from here"},
                                        {"   ", "   "},
                                        {" x From", " x From"},
                                    });
}

// A run of mixed targets is held to judge the line, up to a bound: past it the line is not
// quoted, so that a hostile line costs no more memory than that.
TEST(Unbitstuff, AMixedRunPastTheBoundIsNotQuoted) {
    const Options options = thunderbirdOptions();
    // The bound itself is still judged and loses its blank; one more > and the line stays whole.
    for (const std::size_t run : {QuotingJudge::mostHeldRun, QuotingJudge::mostHeldRun + 1}) {
        SCOPED_TRACE(run);
        const std::string line = " " + std::string(run, '>') + "From here";
        const std::string expected = run > QuotingJudge::mostHeldRun ? line : line.substr(1);
        EXPECT_EQ(unbitstuffed(line, options), expected);
        // The cuts fall early in the run, in its middle, and right before From: one blank and the
        // run make run + 1 bytes.
        for (const std::size_t cut : {std::size_t(2), run / 2, run + 1})
            EXPECT_EQ(judgedInTwo(line, cut, options), expected) << "cut at " << cut;
    }
}

TEST(Unbitstuff, WithoutTrailingSpaceThePatternIsFrom) {
    Options options = unbitstuffing();
    options.trailingSpace = false;
    expectAll(options, {{">From", "From"}, {">Fromage", "Fromage"}, {">>From", ">From"}});
}

TEST(Unbitstuff, StuffingCharacterOutsideTheTargetsOnlyMatchesAtItself) {
    Options options = unbitstuffing();
    options.unbitstuffChar = '#';
    // The quoting character is itself matched against the pattern. # is neither a target nor the F
    // of From, so nothing matches behind it.
    expectAll(options, {{"#From here", "#From here"}, {"#>From here", "#>From here"}});

    options.unbitstuffChar = 'F';
    // F is the first letter of From, so "From here" matches with no targets before it and loses
    // that letter. In "F>From" the > comes where r is needed.
    expectAll(options, {{"From here", "rom here"}, {"F>From", "F>From"}});

    Options noTargets = unbitstuffing();
    noTargets.unbitstuffTargets = "";
    // Without targets even > cannot stand before From, so the default quoting character is never
    // removed.
    expectAll(noTargets, {{">From here", ">From here"}, {">>From here", ">>From here"}});
}

TEST(Unbitstuff, OffLeavesEveryLine) {
    Options options = unbitstuffing();
    options.unbitstuff = false;
    // The same line loses its > with the option on. Only unbitstuffLine is tested here, as
    // expectAll leaves out the pieces when the option is off.
    expectAll(options, {{">From here", ">From here"}});
}
