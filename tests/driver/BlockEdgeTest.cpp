// The split is the same whatever the size of the read block: lines that straddle a block's
// edge, and lines longer than a whole block, which are written while they are read.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <boost/filesystem/directory.hpp>
#include <boost/filesystem/operations.hpp>

#include "driver/LineReader.h"
#include "driver/MailboxSplitter.h"
#include "input/FileSource.h"
#include "input/Mailbox.h"
#include "mail/Naming.h"
#include "platform/InputFile.h"
#include "platform/TextFiles.h"
#include "support/MailBuilder.h"
#include "support/TempDir.h"

namespace {

struct Case {
    std::string name;
    std::string mailbox;
    Options options;
    Files expected;
};

Options unbitstuffing() {
    Options options;
    options.unbitstuff = true;
    return options;
}

Files splitWithBlock(const std::string& mailbox, const Options& given, std::size_t blockSize) {
    const TempDir dir;
    writeFile(dir / "in.mbox", mailbox);
    boost::filesystem::create_directory(dir / "out");
    Options options = given;
    options.inputFile = dir / "in.mbox";
    options.outputDir = dir / "out";
    auto file = std::make_unique<InputFile>();
    EXPECT_TRUE(file->open(options.inputFile));
    FileSource input(std::move(file));
    Directory outputDir;
    EXPECT_TRUE(outputDir.open(options.outputDir));
    MailboxSplitter(options, blockSize).split(input, options.inputFile.string(), outputDir);
    return filesIn(dir / "out");
}

}  // namespace

TEST(BlockEdge, EveryBlockSizeGivesTheSameFiles) {
    const std::string longText(150, 'q');
    const std::string targets(90, '>');
    std::string mixed(40, ' ');
    for (int index = 0; index < 30; ++index) mixed += " >>";
    const std::vector<Case> cases = {
        {"separators, CR LF and quoted lines near every edge",
         "From a\r\nSubject: one\r\n\r\n>From x\r\nbody\r\n\r\nFrom b\nSubject: two\n\n"
         ">>From y\nFrom\n>From\nFrom c\nSubject: three\n\nend\n",
         unbitstuffing(),
         {{"one.eml", "Subject: one\r\n\r\nFrom x\r\nbody\r\n\r\n"},
          {"two.eml", "Subject: two\n\n>From y\nFrom\n>From\n"},
          {"three.eml", "Subject: three\n\nend\n"}}},
        {"the header ends at its first empty line, and quoting in it stays",
         "From a\nTo: t\n \n\t\n>From h\n\r\r\nSubject: in\n\n>From b\nSubject: body\nFrom b\n\n"
         "Subject: no\n",
         unbitstuffing(),
         {{"in.eml", "To: t\n \n\t\n>From h\n\r\r\nSubject: in\n\nFrom b\nSubject: body\n"},
          {"no_subject000001.eml", "\nSubject: no\n"}}},
        {"a body line longer than a block",
         "From a\nSubject: long\n\nstart " + longText + "\nnext\n",
         Options(),
         {{"long.eml", "Subject: long\n\nstart " + longText + "\nnext\n"}}},
        {"a long CRLF line, its carriage return at any edge",
         "From a\r\nSubject: crlf\r\n\r\n" + longText + "\r\n" + longText + "\r\r\nend\r",
         Options(),
         {{"crlf.eml", "Subject: crlf\r\n\r\n" + longText + "\r\n" + longText + "\r\r\nend\r" +
                           std::string(TextFiles::lineEnd())}}},
        {"a long quoted line loses its first byte",
         "From a\nSubject: q\n\n>From " + longText + "\n>>From " + longText + "\n",
         unbitstuffing(),
         {{"q.eml", "Subject: q\n\nFrom " + longText + "\n>From " + longText + "\n"}}},
        {"a run of targets longer than a block is still judged",
         "From a\nSubject: t\n\n" + targets + "From x\n" + targets + "Frox\n" + targets + "\n",
         unbitstuffing(),
         {{"t.eml", "Subject: t\n\n" + targets.substr(1) + "From x\n" + targets + "Frox\n" +
                        targets + "\n"}}},
        {"a long last line without a line feed",
         "From a\nSubject: end\n\n" + longText,
         Options(),
         {{"end.eml", "Subject: end\n\n" + longText + "\n"}}},
        {"a long quoted last line without a line feed",
         "From a\nSubject: end\n\n" + targets + "From " + longText,
         unbitstuffing(),
         {{"end.eml", "Subject: end\n\n" + targets.substr(1) + "From " + longText + "\n"}}},
        {"a long header line, and a long separator line",
         "From a\nSubject: " + longText + "\nX-Long: " + longText + " From x\n\nbody\nFrom " +
             longText + "\nSubject: next\n",
         Options(),
         {{"qqqqqqqqqqqqqqqqqqqqqqqqqqq.eml",
           "Subject: " + longText + "\nX-Long: " + longText + " From x\n\nbody\n"},
          {"next.eml", "Subject: next\n"}}},
        {"Thunderbird's quoting on long lines",
         "From a\nSubject: tb\n\n From " + longText + "\n  >From " + longText + "\n" +
             std::string(100, ' ') + "\n",
         thunderbirdOptions(),
         {{"tb.eml", "Subject: tb\n\nFrom " + longText + "\n >From " + longText + "\n" +
                         std::string(100, ' ') + "\n"}}},
        {"a long run of mixed targets keeps every byte in order",
         "From a\nSubject: mix\n\n" + mixed + "From x\n" + mixed + "Frox\n" + mixed + "\n",
         thunderbirdOptions(),
         {{"mix.eml", "Subject: mix\n\n" + mixed.substr(1) + "From x\n" + mixed + "Frox\n" +
                          mixed + "\n"}}},
    };
    for (const Case& c : cases) {
        for (const std::size_t blockSize :
             {std::size_t{16}, std::size_t{17}, std::size_t{23}, std::size_t{32}, std::size_t{41},
              std::size_t{64}, MailboxSplitter::defaultBlockSize}) {
            SCOPED_TRACE(c.name + ", block of " + std::to_string(blockSize));
            Files expected;
            for (const auto& [name, content] : c.expected) expected[name] = withLineEnds(content);
            EXPECT_EQ(splitWithBlock(c.mailbox, c.options, blockSize), expected);
        }
    }
}

// Cases built for each block size, so that the byte that matters lands right on an edge.
TEST(BlockEdge, TheByteThatMattersRightAtAnEdge) {
    for (const std::size_t block : {std::size_t{16}, std::size_t{17}, std::size_t{23},
                                    std::size_t{32}, std::size_t{41}, std::size_t{64}}) {
        SCOPED_TRACE("block of " + std::to_string(block));
        // A line longer than a block starts a block of its own, and is cut every block bytes.
        const std::string crAtEdge(2 * block - 1, 'c');
        EXPECT_EQ(
            splitWithBlock("From a\nSubject: cr\n\n" + crAtEdge + "\r\nnext\n", Options(), block),
            (Files{{"cr.eml", withLineEnds("Subject: cr\n\n" + crAtEdge + "\r\nnext\n")}}));

        // The pattern after the run of targets begins 4, 3 or 5 bytes before the edge.
        for (const std::size_t run : {block - 4, block - 3, block - 5}) {
            const std::string targets(run, '>');
            EXPECT_EQ(
                splitWithBlock("From a\nSubject: t\n\n" + targets + "From x\n" + targets + "From\n",
                               unbitstuffing(), block),
                (Files{{"t.eml", withLineEnds("Subject: t\n\n" + targets.substr(1) + "From x\n" +
                                              targets + "From\n")}}));
            const std::string blanks(run, ' ');
            EXPECT_EQ(
                splitWithBlock("From a\nSubject: tb\n\n" + blanks + "From\n", thunderbirdOptions(),
                               block),
                (Files{{"tb.eml", withLineEnds("Subject: tb\n\n" + blanks.substr(1) + "From\n")}}));
        }

        // Runs of the subject that white space alone makes, cut between pieces: at the start
        // and the end they go, with another byte in them they become "_".
        const std::string blanks(block, ' ');
        const std::string first = "Subject:" + blanks + "a" + blanks + "b !" + blanks + "\n";
        const std::string second = "Subject:" + blanks + "z" + blanks + blanks + "\n";
        EXPECT_EQ(
            splitWithBlock("From a\n" + first + "\nFrom b\n" + second + "\n", Options(), block),
            (Files{{"a_b_.eml", withLineEnds(first + "\n")},
                   {"z.eml", withLineEnds(second + "\n")}}));
    }
}

TEST(BlockEdge, AMailboxWhoseLinesEndInACarriageReturnAloneIsCutAtItsFromLines) {
    // Its files keep that line end; where files end lines in CR LF, they get that.
    const auto asWritten = [](std::string text) {
        if (!TextFiles::endLinesWithCarriageReturn()) return text;
        std::string converted;
        for (const char byte : text) converted += byte == '\r' ? "\r\n" : std::string(1, byte);
        return converted;
    };
    // A line feed past the first 64 KiB is an ordinary byte of its line.
    const std::string filler(LineReader::sniffedSize, 'f');
    const std::string mailbox =
        "From a\rSubject: one\r\rbody\r\rFrom b\rSubject: two\r\r" + filler + "\rlate\nfeed\rend";
    for (const std::size_t block :
         {std::size_t{16}, std::size_t{23}, std::size_t{64}, MailboxSplitter::defaultBlockSize}) {
        SCOPED_TRACE("block of " + std::to_string(block));
        EXPECT_EQ(
            splitWithBlock(mailbox, Options(), block),
            (Files{{"one.eml", asWritten("Subject: one\r\rbody\r\r")},
                   {"two.eml", asWritten("Subject: two\r\r" + filler + "\rlate\nfeed\rend\r")}}));
    }
    // A CR LF mailbox whose first line fills the 64 KiB, its carriage return last: the line
    // feed after them tells.
    const std::string firstLine = "From " + std::string(LineReader::sniffedSize - 6, 'a') + "\r";
    EXPECT_EQ(splitWithBlock(firstLine + "\nSubject: x\r\n\r\nFrom b\r\nSubject: y\r\n", Options(),
                             MailboxSplitter::defaultBlockSize),
              (Files{{"x.eml", withLineEnds("Subject: x\r\n\r\n")},
                     {"y.eml", withLineEnds("Subject: y\r\n")}}));
    // One line feed in the first 64 KiB keeps the usual rules: the carriage returns are bytes
    // of their lines, and the first line is a separator.
    EXPECT_EQ(splitWithBlock("From a\rSubject: x\r\rFrom b\nSubject: y\n\n", Options(), 16),
              (Files{{"y.eml", withLineEnds("Subject: y\n\n")}}));
}

// A store's mailboxes go through one splitter, whose reader keeps its blocks: each mailbox
// gets the files it gets alone, whatever the one before left (a line end, a start longer than
// the sniffed bytes, text after the last line end).
TEST(BlockEdge, MailboxesSplitOneAfterTheOtherGetTheFilesEachGetsAlone) {
    const std::vector<std::string> mailboxes = {
        "From a\rSubject: cr\r\rbody\r",
        "From b\nSubject: lf\n\nline\rnot cut\n",
        "From c\nSubject: big\n\n" + std::string(LineReader::sniffedSize + 10, 'x') + "\nend",
        "From d\nSubject: small\n\nd\n",
        "From e\rSubject: cr again\r\re\r",
    };
    for (const std::size_t block : {std::size_t{16}, MailboxSplitter::defaultBlockSize}) {
        SCOPED_TRACE("block of " + std::to_string(block));
        Files expected;
        for (const std::string& mailbox : mailboxes)
            expected.merge(splitWithBlock(mailbox, Options(), block));
        const TempDir dir;
        boost::filesystem::create_directory(dir / "out");
        Options options;
        options.outputDir = dir / "out";
        Directory outputDir;
        ASSERT_TRUE(outputDir.open(options.outputDir));
        MailboxSplitter splitter(options, block);
        for (std::size_t index = 0; index < mailboxes.size(); ++index) {
            const boost::filesystem::path path = dir / ("in" + std::to_string(index));
            writeFile(path, mailboxes[index]);
            auto file = std::make_unique<InputFile>();
            ASSERT_TRUE(file->open(path));
            FileSource input(std::move(file));
            splitter.splitInto(input, path.string(), std::make_shared<Naming>(outputDir));
        }
        splitter.finish();
        EXPECT_EQ(filesIn(dir / "out"), expected);
    }
}

// The progress line's counts: every byte once, the start read to tell the line end included;
// of a compressed mailbox, the compressed bytes, whose whole size is the file's.
TEST(BlockEdge, TheProgressCountsEveryByteAndMessageOnce) {
    const std::string mailbox = "From a\nSubject: one\n\nFrom b\nSubject: two\n\n" +
                                std::string(LineReader::sniffedSize, 'f') + "\nFrom c\n\nend\n";
    // The same mailbox through gzip.
    const std::string gzipped =
        std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xed\xc8\xb1\x0d\x83\x30"
                    "\x00\x04\xc0\xfe\xa7\xf0\x1c\x19\xc0\x0b\x64\x82\x18\x9c\x22\x12"
                    "\xb6\x84\x88\xb2\x3e\x50\x65\x89\xbb\xf2\xea\x3e\xb7\xf2\xca\xf3"
                    "\xdb\x3e\x7d\x39\x1e\x65\x8e\x9e\xd4\x3b\xdb\x3f\x8f\xdf\x4c\xde",
                    64) +
        std::string(63, '\0') +
        std::string("\x70\x49\xdd\xe7\x56\x96\xa4\x8f\x35\x27\x54\x1e\x4b\x7b\x37\x00\x01\x00", 18);
    for (const std::string& file : {mailbox, gzipped}) {
        for (const std::size_t block : {std::size_t{16}, MailboxSplitter::defaultBlockSize}) {
            SCOPED_TRACE((file == mailbox ? "plain, block of " : "gzip, block of ") +
                         std::to_string(block));
            const TempDir dir;
            writeFile(dir / "in.mbox", file);
            boost::filesystem::create_directory(dir / "out");
            Options options;
            options.inputFile = dir / "in.mbox";
            options.outputDir = dir / "out";
            Directory outputDir;
            ASSERT_TRUE(outputDir.open(options.outputDir));
            MailboxSplitter splitter(options, block);
            Mailbox opened = openMailbox(options.inputFile, splitter.progress());
            splitter.split(*opened.source, opened.name, outputDir);
            const ProgressCounters::Snapshot counted = splitter.progress().snapshot();
            EXPECT_EQ(counted.bytesRead, file.size());
            EXPECT_EQ(counted.inputSize, std::optional<std::uint64_t>(file.size()));
            EXPECT_EQ(counted.messages, 3u);
        }
    }
}

// Smaller blocks are raised to a size whose first piece of a line shows "Subject:" and the
// quoting whole.
TEST(BlockEdge, ATinyBlockSplitsAsTheUsualOne) {
    const std::string mailbox = "From a\nSubject: s\n\n>From x\nFrom b\nSubject: t\n";
    for (const std::size_t block : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
        SCOPED_TRACE("block of " + std::to_string(block));
        EXPECT_EQ(splitWithBlock(mailbox, unbitstuffing(), block),
                  (Files{{"s.eml", withLineEnds("Subject: s\n\nFrom x\n")},
                         {"t.eml", withLineEnds("Subject: t\n")}}));
    }
}
