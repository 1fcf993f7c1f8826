#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <exception>
#include <string>

#include "commandline/CommandLine.h"
#include "commandline/Options.h"
#include "driver/Fatal.h"
#include "driver/MailboxSplitter.h"

int main(int argc, char** argv) {
    // Past a file size limit, let the write fail and be reported instead of killing the
    // process with a truncated file left behind.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        const Options options = CommandLine().parse(argc, const_cast<const char**>(argv));
        const int mailbox = ::open(options.inputFile.c_str(), O_RDONLY | O_CLOEXEC);
        if (mailbox < 0) fatal("Could not open file " + options.inputFile.string());
        MailboxSplitter(options).split(mailbox);
        ::close(mailbox);
    } catch (const std::exception& error) {
        fatal(std::string("mailcleave: ") + error.what());
    }
    return 0;
}
