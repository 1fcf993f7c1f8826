#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mail/Mail.h"
#include "support/MailBuilder.h"

namespace {

struct Case {
    std::string line;
    std::string expected;
};

std::string unbitstuffed(const std::string& line, const Options& options) {
    std::string_view view = line;
    Mail().unbitstuffLine(view, options);
    return std::string(view);
}

// Each line, and, since the splitter may judge a long line by its start, each start of it
// that is long enough to judge gives the same answer as the whole line.
void expectAll(const Options& options, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE("line \"" + c.line + "\"");
        EXPECT_EQ(unbitstuffed(c.line, options), c.expected);
        const bool changed = c.expected != c.line;
        for (std::size_t size = 1; size < c.line.size(); ++size) {
            const std::string start = c.line.substr(0, size);
            if (start.front() != options.unbitstuffChar || Mail::needsMoreToJudge(start, options))
                continue;
            EXPECT_EQ(unbitstuffed(start, options) != start, changed) << "judged at " << size;
        }
    }
}

Options unbitstuffing() {
    Options options;
    options.unbitstuff = true;
    return options;
}

}  // namespace

TEST(Unbitstuff, DefaultsRemoveOneGreaterThanBeforeFromAndBlank) {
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

TEST(Unbitstuff, WithoutTrailingSpaceThePatternIsFrom) {
    Options options = unbitstuffing();
    options.trailingSpace = false;
    expectAll(options, {{">From", "From"}, {">Fromage", "Fromage"}, {">>From", ">From"}});
}

TEST(Unbitstuff, StuffingCharacterOutsideTheTargetsOnlyMatchesAtItself) {
    Options options = unbitstuffing();
    options.unbitstuffChar = '#';
    expectAll(options, {{"#From here", "#From here"}, {"#>From here", "#>From here"}});

    options.unbitstuffChar = 'F';
    expectAll(options, {{"From here", "rom here"}, {"F>From", "F>From"}});

    Options noTargets = unbitstuffing();
    noTargets.unbitstuffTargets = "";
    expectAll(noTargets, {{">From here", ">From here"}, {">>From here", ">>From here"}});
}

TEST(Unbitstuff, OffLeavesEveryLine) {
    Options options = unbitstuffing();
    options.unbitstuff = false;
    expectAll(options, {{">From here", ">From here"}});
}
