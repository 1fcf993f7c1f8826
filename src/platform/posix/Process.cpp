#include "platform/Process.h"

#include <csignal>

void Process::prepare() {
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
}

std::vector<std::string> Process::arguments(int argc, char** argv) { return {argv, argv + argc}; }
