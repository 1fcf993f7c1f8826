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
    LineQueue pending = queueOf({"Subject: x"});
    const Mail mail(pending, options);
    std::string_view view = line;
    mail.unbitstuffLine(view, options);
    return std::string(view);
}

void expectAll(const Options& options, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE("line \"" + c.line + "\"");
        EXPECT_EQ(unbitstuffed(c.line, options), c.expected);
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

TEST(Unbitstuff, AppliesToBodyLinesOnly) {
    LineQueue pending = queueOf({">From header", "", ">From body", ">>From body", "text"});
    const Mail mail(pending, unbitstuffing());
    EXPECT_EQ(joined(mail.header), ">From header||");
    EXPECT_EQ(joined(mail.body), "From body|>From body|text|");
}
