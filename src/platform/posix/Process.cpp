#include "platform/Process.h"

#include <csignal>

void Process::prepare() {
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
}
