#include "platform/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>

namespace {

// The processors of the affinity mask, in a set large enough for any machine.
unsigned affinityProcessors() {
    for (int size = 1024; size <= 1 << 20; size *= 2) {
        cpu_set_t* set = CPU_ALLOC(static_cast<unsigned>(size));
        if (set == nullptr) break;
        const std::size_t bytes = CPU_ALLOC_SIZE(static_cast<unsigned>(size));
        const int result = ::sched_getaffinity(0, bytes, set);
        const int count = result == 0 ? CPU_COUNT_S(bytes, set) : 0;
        CPU_FREE(set);
        if (result == 0) return static_cast<unsigned>(count);
        if (errno != EINVAL) break;
    }
    return 0;
}

// The tightest "quota period" of cpu.max in the process's cgroup v2 and the groups above it,
// rounded up to whole processors; 0 where none is set.
unsigned cgroupProcessors() {
    std::ifstream membership("/proc/self/cgroup");
    std::string line;
    std::string group;
    while (std::getline(membership, line)) {
        if (line.starts_with("0::")) group = line.substr(3);
    }
    if (group.empty()) return 0;
    unsigned tightest = 0;
    for (;;) {
        std::ifstream limit("/sys/fs/cgroup" + group + "/cpu.max");
        std::string quota;
        double period = 0;
        if (limit >> quota >> period && quota != "max" && period > 0) {
            const double processors = std::strtod(quota.c_str(), nullptr) / period;
            const unsigned whole = static_cast<unsigned>(std::max(1.0, processors + 0.999));
            if (tightest == 0 || whole < tightest) tightest = whole;
        }
        if (group.empty() || group == "/") break;
        group.erase(group.rfind('/'));
    }
    return tightest;
}

}  // namespace

void Process::prepare() {
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
}

std::vector<std::string> Process::arguments(int argc, char** argv) { return {argv, argv + argc}; }

unsigned Process::usableProcessors() {
    unsigned processors = affinityProcessors();
    const unsigned limited = cgroupProcessors();
    if (limited > 0 && (processors == 0 || limited < processors)) processors = limited;
    return std::max(processors, 1u);
}

// A limit that cannot be raised stays as it is: the folder past it reports why.
void Process::allowMostOpenFiles() {
    rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

// Descriptors are counted among the lowest ones: above those, a process of this kind opens
// none before its run.
std::size_t Process::descriptorsLeft() {
    rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::numeric_limits<std::size_t>::max();
    const std::size_t most = static_cast<std::size_t>(limit.rlim_cur);
    // One poll(2) tells them all: a descriptor that is not open comes back POLLNVAL.
    std::array<pollfd, 1024> descriptors;
    const std::size_t looked = std::min(most, descriptors.size());
    for (std::size_t index = 0; index < looked; ++index)
        descriptors[index] = {static_cast<int>(index), 0, 0};
    std::size_t open = 0;
    if (::poll(descriptors.data(), looked, 0) >= 0) {
        for (std::size_t index = 0; index < looked; ++index)
            if ((descriptors[index].revents & POLLNVAL) == 0) ++open;
    } else {
        for (std::size_t index = 0; index < looked; ++index)
            if (::fcntl(static_cast<int>(index), F_GETFD) != -1) ++open;
    }
    return most > open ? most - open : 0;
}
