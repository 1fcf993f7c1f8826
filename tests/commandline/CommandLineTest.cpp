/*
 * Checks how the command line is read, from two sides. The fixture's tests start the whole program
 * in a fresh directory and compare its exit status, both output streams and the files it leaves.
 * The last test calls parse inside the test process and compares the resulting options, put into
 * one line by settings. Messages are mostly compared whole, so a change of wording or of order in
 * the program has to be made here too.
 */
#include "commandline/CommandLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "support/Run.h"
#include "support/TempDir.h"

namespace {

const std::string usageLine = "Usage: mailcleave [options] -f MBOX-FILE -d DEST-DIR\n";
// Built from usageLine, so it has to stay below it: constants of one file are initialized in the
// order they stand.
const std::string missingBoth =
    "You must specify an input-file!\nYou must specify an output-directory!\n" + usageLine;

// The test framework builds a new fixture for each test, so output directories such as "out" never
// carry over from one test to another.
class CommandLineRun : public ::testing::Test {
protected:
    // One message whose subject gives the file s.eml. Its body lines begin with ">", with one
    // blank and with two blanks, so that a test can tell which of them lost a character.
    CommandLineRun() { writeFile(dir / "a.mbox", "Subject: s\n\n>From x\n F\n  From y\n"); }

    // The program works relative to dir, which is why the tests pass bare names such as a.mbox and
    // then look for the results under dir.
    RunResult run(const std::vector<std::string>& arguments,
                  const std::vector<std::string>& environment = {}) {
        return runMailcleave(arguments, dir.path(), withEnvironment(environment));
    }

    const TempDir dir;
};

// Options as parse leaves them, shown in one line.
std::string settings(std::vector<std::string> arguments) {
    // parse expects the program's name at index 0. The pointers lead into arguments, which must
    // stay unchanged until parse returns.
    std::vector<const char*> argv = {"mailcleave"};
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    const Options options = CommandLine().parse(static_cast<int>(argv.size()), argv.data());
    return std::string("u=") + (options.unbitstuff ? "1" : "0") + " c=[" + options.unbitstuffChar +
           "] t=[" + options.unbitstuffTargets + "] s=" + (options.trailingSpace ? "1" : "0");
}

}  // namespace

TEST_F(CommandLineRun, WithoutArgumentsNamesBothMissingPathsAndTheUsage) {
    const RunResult result = run({});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, missingBoth);
}

TEST_F(CommandLineRun, HelpIsTheOnlyOutputOnStandardOutput) {
    const CommandLine commandLine;
    EXPECT_EQ(commandLine.usage(true), usageLine);
    const std::string help = commandLine.usage(false);
    EXPECT_EQ(std::count(help.begin(), help.end(), '\n'), 103);
    // No empty line inside the help: the one added in the comparisons below is the only one.
    EXPECT_EQ(help.find("\n\n"), std::string::npos);
    // The help as shown, with the empty line that follows it.
    EXPECT_EQ(help + "\n", readFile(MAILCLEAVE_TEST_DATA "/help.txt"));
    for (const std::string option : {"-h", "--help"}) {
        SCOPED_TRACE(option);
        // The input does not exist, yet the run succeeds without a message: the help ends it
        // before the path after it is checked.
        const RunResult result = run({option, "-f", "missing.mbox"});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, help + "\n");
        EXPECT_EQ(result.err, "");
    }
}

TEST_F(CommandLineRun, VersionIsPrintedLikeTheHelp) {
    for (const std::string option : {"-V", "--version"}) {
        SCOPED_TRACE(option);
        const RunResult result = run({"-u", option, "-f", "missing.mbox"});
        EXPECT_EQ(result.status, 0);
        // Only the first line is compared exactly; what follows need only mention gzip.
        EXPECT_TRUE(result.out.starts_with("mailcleave " MAILCLEAVE_VERSION "\n")) << result.out;
        EXPECT_NE(result.out.find("gzip"), std::string::npos) << result.out;
        EXPECT_EQ(result.err, "");
    }
}

TEST_F(CommandLineRun, ADashReadsStandardInputWhichHasNoPathToCheck) {
    struct Case {
        std::string name;
        // A file in dir, or "" for an empty standard input, or "-" for a closed one.
        std::string input;
        int status;
        std::string err;
        std::string files;
    };
    // "-" names no file here: a path check would fail with "File does not exist".
    const std::vector<Case> cases = {
        {"a file", "a.mbox", 0, "", "s.eml"},
        {"empty", "", 0, "", ""},
        {"closed", "-", 1, "Error while reading standard input: Bad file descriptor\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunSettings settings;
        // Only a real file gets dir in front; the two special values must reach the run as they
        // are.
        settings.standardInput = c.input.empty() || c.input == "-" ? c.input : (dir / c.input).string();
        // A directory for each case, so that the listing shows the files of that case alone.
        const boost::filesystem::path out = dir / ("out-" + c.name);
        const RunResult result = runMailcleave({"-f", "-", "-d", out.string()}, dir.path(), settings);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(listDirectory(out), c.files);
    }
    // The last -f wins, a path after "-" as "-" after a path.
    EXPECT_EQ(run({"-f", "-", "-f", "a.mbox", "-d", "o1"}).status, 0);
    EXPECT_EQ(listDirectory(dir / "o1"), "s.eml");
    // Here the dash wins and standard input has nothing to read, so o2 stays empty; an s.eml would
    // mean that a.mbox was read after all.
    EXPECT_EQ(run({"-f", "a.mbox", "-f", "-", "-d", "o2"}).status, 0);
    EXPECT_EQ(listDirectory(dir / "o2"), "");
}

TEST_F(CommandLineRun, FatalProblemsBeforeTheHelpWin) {
    // Options act in the order given: the bad -c ends the run before -h is reached.
    RunResult result = run({"-c", "ab", "-h"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "-c: argument must be exactly ONE character!\n");
    EXPECT_EQ(result.out, "");

    // For the same reason -d has already made its directory when the help ends the run.
    result = run({"-d", "made", "-h"});
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(boost::filesystem::is_directory(dir / "made"));
}

TEST_F(CommandLineRun, UnbitstuffCharMustBeOneByte) {
    // The last value is one character in UTF-8 but two bytes, so it is refused like "ab".
    for (const std::string argument : {"", "ab", "\xc3\xa9"}) {
        SCOPED_TRACE(argument);
        const RunResult result = run({"-f", "a.mbox", "-d", "out", "-c", argument});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "-c: argument must be exactly ONE character!\n");
        EXPECT_FALSE(boost::filesystem::exists(dir / "out" / "s.eml"));
    }
}

TEST_F(CommandLineRun, ATemplateOrSubjectLengthThatCannotBeEndsTheRunBeforeAnyFile) {
    // 0 and 241 lie just outside the range of 1 to 240; 12x shows that a number with something
    // after it is not read as 12.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--name", "{sender}_{subject}"}, "--name: unknown field {sender}\n"},
        {{"--name", "{subject"}, "--name: a brace is not closed: {subject\n"},
        {{"--name", "../{subject}"}, "--name: a folder may not be \".\" or \"..\": ../{subject}\n"},
        {{"--subject-length", "0"}, "--subject-length: argument must be a number from 1 to 240: 0\n"},
        {{"--subject-length", "241"},
         "--subject-length: argument must be a number from 1 to 240: 241\n"},
        {{"--subject-length", "12x"},
         "--subject-length: argument must be a number from 1 to 240: 12x\n"},
    };
    for (const auto& [options, error] : cases) {
        SCOPED_TRACE(error);
        // Input and output are valid, so the option added after them is the only cause of the
        // failure.
        std::vector<std::string> arguments = {"-f", "a.mbox", "-d", "out"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const RunResult result = run(arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, error);
        EXPECT_EQ(listDirectory(dir / "out"), "");
    }
}

TEST_F(CommandLineRun, WarningsLetTheRunGoOn) {
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
        int status;
        // Empty where the run ends without a file to compare.
        std::string file;
    };
    // In the first case -u comes after the unknown option and changes nothing in the text: the
    // character after ">" is "F", which is not among the default targets. In the fourth, "--"
    // turns -d and out into plain arguments, so the output directory is missing and the run fails.
    const std::vector<Case> cases = {
        {{"-f", "a.mbox", "-d", "out", "-x", "-u"},
         "-x: unknown option\n",
         0,
         "Subject: s\n\n>From x\n F\n  From y\n"},
        {{"-f", "a.mbox", "-d", "out", "extra1", "extra2"},
         "No arguments without option switch allowed:\nextra1\nextra2\n",
         0,
         "Subject: s\n\n>From x\n F\n  From y\n"},
        {{"-f", "a.mbox", "-d", "out", "-c"},
         "-c: missing argument\n",
         0,
         "Subject: s\n\n>From x\n F\n  From y\n"},
        {{"-f", "a.mbox", "--", "-d", "out"},
         "No arguments without option switch allowed:\n-d\nout\n"
         "You must specify an output-directory!\n" +
             usageLine,
         1,
         ""},
        {{"-f", "a.mbox", "-c"},
         "-c: missing argument\nYou must specify an output-directory!\n" + usageLine,
         1,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        // The cases share one directory; an s.eml left by an earlier case could hide that a later
        // one wrote none.
        boost::filesystem::remove_all(dir / "out");
        const RunResult result = run(c.arguments);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, "");
        if (!c.file.empty()) {
            EXPECT_EQ(readFile(dir / "out" / "s.eml"), c.file);
        }
    }
}

TEST_F(CommandLineRun, PosixlyCorrectEndsOptionsAtTheFirstOtherArgument) {
    // By default options are still read after a plain argument, so -d out counts although it
    // follows stray. With either variable set, stray ends the options, and -d and out are reported
    // as strays too.
    const std::vector<std::string> arguments = {"-f", "a.mbox", "stray", "-d", "out"};
    RunResult result = run(arguments);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "No arguments without option switch allowed:\nstray\n");

    for (const std::string variable : {"POSIXLY_CORRECT=1", "POSIX_ME_HARDER=1"}) {
        SCOPED_TRACE(variable);
        result = run(arguments, {{variable}});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err,
                  "No arguments without option switch allowed:\nstray\n-d\nout\n"
                  "You must specify an output-directory!\n" +
                      usageLine);
    }
}

TEST_F(CommandLineRun, ThunderbirdUnbitstuffsTheBlankQuotedLines) {
    const RunResult result = run({"--thunderbird", "-f", "a.mbox", "-d", "out"});
    EXPECT_EQ(result.status, 0);
    // Only the last line changes: its first blank is followed by another blank, which is a target.
    // The blank before "F" stays, as "F" is none, and ">From x" does not begin with a blank.
    EXPECT_EQ(readFile(dir / "out" / "s.eml"), "Subject: s\n\n>From x\n F\n From y\n");
}

TEST(CommandLine, OptionsTakeEffectInOrderAndTheLastOneWins) {
    const TempDir dir;
    // Empty files are enough, since only the parsed options are compared and no mail is split.
    writeFile(dir / "a.mbox", "");
    writeFile(dir / "b.mbox", "");
    const std::string a = (dir / "a.mbox").string(), b = (dir / "b.mbox").string();
    const std::string out = (dir / "out").string();
    struct Case {
        std::vector<std::string> arguments;
        std::string expected;
    };
    // --thunderbird sets all four values at once, so its place matters: a -c x after it leaves
    // c=[x], while one before it is overwritten by the blank. The later cases cover an empty
    // value, a value joined to its switch, the long names and two switches in one argument.
    const std::vector<Case> cases = {
        {{}, "u=0 c=[>] t=[>] s=1"},
        {{"-c", "#", "-t", "ab", "-s"}, "u=0 c=[#] t=[ab] s=0"},
        {{"--thunderbird"}, "u=1 c=[ ] t=[ >] s=0"},
        {{"--thunderbird", "-c", "x"}, "u=1 c=[x] t=[ >] s=0"},
        {{"-c", "x", "--thunderbird"}, "u=1 c=[ ] t=[ >] s=0"},
        {{"-t", "abc", "--thunderbird"}, "u=1 c=[ ] t=[ >] s=0"},
        {{"-t", ""}, "u=0 c=[>] t=[] s=1"},
        {{"-cx", "-u"}, "u=1 c=[x] t=[>] s=1"},
        {{"--unbitstuff-char=x", "--unbitstuff", "--notrailing-space", "--unbitstuff-targets=q"},
         "u=1 c=[x] t=[q] s=0"},
        {{"-us"}, "u=1 c=[>] t=[>] s=0"},
    };
    // parse is run again and again in one process: the alias must survive that.
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"-f", a, "-d", out};
        // The options of the case come after valid paths, so the empty first case shows the
        // defaults.
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(settings(arguments), c.expected);
    }
    // Both inputs exist, so the result shows which -f won and not which file was found.
    std::vector<const char*> argv = {"mailcleave", "-f", a.c_str(),  "-f",
                                     b.c_str(),    "-d", out.c_str()};
    const Options options = CommandLine().parse(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(options.inputFile, dir / "b.mbox");
    EXPECT_EQ(options.outputDir, dir / "out");
}
