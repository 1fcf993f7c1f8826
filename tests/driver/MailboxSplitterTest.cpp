#include "driver/MailboxSplitter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "input/FileSource.h"
#include "support/MailBuilder.h"
#include "support/TempDir.h"

namespace {

// A descriptor that reads the text, cut to whole pages, and then fails with an I/O error:
// the process's own memory, read through /proc/self/mem from a mapping of a file that goes
// on one page past the file's end.
int descriptorFailingAfter(const TempDir& dir, const std::string& text) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t mapped = text.size() / page * page;
    writeFile(dir / "mapped", text.substr(0, mapped));
    const int file = open((dir / "mapped").c_str(), O_RDONLY);
    void* memory = mmap(nullptr, mapped + page, PROT_READ, MAP_SHARED, file, 0);
    close(file);
    const int descriptor = open("/proc/self/mem", O_RDONLY);
    lseek(descriptor, reinterpret_cast<off_t>(memory), SEEK_SET);
    return descriptor;
}

void splitFailing(const Options& options, const TempDir& scratch, const std::string& text) {
    FileSource mailbox(descriptorFailingAfter(scratch, text));
    Directory outputDir;
    ASSERT_TRUE(outputDir.open(options.outputDir));
    MailboxSplitter(options).split(mailbox, options.inputFile.string(), outputDir);
}

}  // namespace

TEST(MailboxSplitter, AReadErrorKeepsTheFinishedFilesAndDropsThePendingMessage) {
    const TempDir dir, scratch;
    Options options;
    options.inputFile = "/mail/box";
    options.outputDir = dir.path();
    const std::string body(100000, 'b');
    const std::string text =
        "From a\nSubject: done\n\n" + body + "\nFrom b\nSubject: cut\n\n" + body;
    EXPECT_EQ(failureOf([&] { splitFailing(options, scratch, text); }),
              "Error while reading /mail/box: Input/output error");
    EXPECT_EQ(listDirectory(dir.path()), "done.eml");
    EXPECT_EQ(readFile(dir / "done.eml"), "Subject: done\n\n" + body + "\n");
}
