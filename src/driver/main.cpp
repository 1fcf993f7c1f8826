#include <csignal>
#include <exception>
#include <string>

#include <boost/filesystem/fstream.hpp>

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
        boost::filesystem::ifstream mailbox(options.inputFile, std::ios::in | std::ios::binary);
        if (!mailbox) fatal("Could not open file " + options.inputFile.string());
        MailboxSplitter(options).split(mailbox);
    } catch (const std::exception& error) {
        fatal(std::string("mailcleave: ") + error.what());
    }
    return 0;
}
