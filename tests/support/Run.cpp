/*
 * Starts the built program in a child process under the conditions a test asks for, and collects
 * its exit status and output. The constructor forks; the child sets up descriptors, directory,
 * user, processors and limits in an order where later steps may take away what earlier ones need,
 * and then becomes the program. The parent keeps only the process id, which finish() waits on
 * before it reads the captured files. A setup step that is checked and fails ends the child with
 * status 127, so it shows up as a result and not as an exception.
 */
#include "support/Run.h"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include <boost/filesystem/operations.hpp>

namespace {
// The users the runs become: nobody, and for a limit of processes one that no other process
// is, not even a run of another test beside this one: one user for each process id.
constexpr uid_t nobody = 65534;
// Depends on the process that calls it: in a run's child with process id 4321 it gives 1004321.
uid_t ownUser() { return 1000000 + static_cast<uid_t>(getpid()); }

// Whether a child process may drop root's groups and become user, group and all.
bool mayBecome(uid_t user) {
    // Tried in a child because giving up root can't be undone; the test process keeps its own user
    // and groups.
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0)
        _exit(setgroups(0, nullptr) == 0 && setgid(user) == 0 && setuid(user) == 0 ? 0 : 1);
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
}  // namespace

RunningMailcleave::RunningMailcleave(const std::vector<std::string>& arguments,
                                     const boost::filesystem::path& workingDir,
                                     const RunSettings& settings) {
    const std::string outPath = (captures_ / "out").string();
    const std::string errPath = (captures_ / "err").string();
    std::vector<std::string> words = {MAILCLEAVE_BINARY};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into the strings of words, so words must not change from here until execv.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    child_ = fork();
    if (child_ < 0) throw std::runtime_error("fork failed");
    // From here on only the child runs. It must leave through execv or _exit, or a second copy of
    // the test program would carry on.
    if (child_ > 0) return;
    const int in = open("/dev/null", O_RDONLY);
    // The captures are opened while the child still has its first user: they are readable and
    // writable by their owner only, but an open descriptor stays usable after the user changes.
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
        chdir(workingDir.c_str()) != 0) {
        _exit(127);
    }
    if (settings.standardInput == "-") {
        close(0);
    } else if (!settings.standardInput.empty()) {
        // Opened after chdir, so a relative path is looked up in workingDir.
        const int replaced = open(settings.standardInput.c_str(), O_RDONLY);
        if (replaced < 0 || dup2(replaced, 0) < 0) _exit(127);
    }
    if (settings.standardOutput == "-") {
        close(1);
    } else if (!settings.standardOutput.empty()) {
        const int replaced = open(settings.standardOutput.c_str(), O_WRONLY);
        if (replaced < 0 || dup2(replaced, 1) < 0) _exit(127);
    }
    if (settings.standardError >= 0 && dup2(settings.standardError, 2) < 0) _exit(127);
    if (settings.errorPipeWithoutReader) {
        int ends[2];
        // With its only read end closed, a write to the pipe raises SIGPIPE, or fails with EPIPE
        // where that signal is ignored.
        if (pipe(ends) != 0 || close(ends[0]) != 0 || dup2(ends[1], 2) < 0) _exit(127);
    }
    // The process is already inside, so it keeps a working directory that no longer has a name.
    // rmdir refuses one with entries, which ends the run with 127.
    if (settings.workingDirGone && rmdir(workingDir.c_str()) != 0) _exit(127);
    // Groups first, the user last: once setuid has given up root, the other two calls would be
    // refused.
    if (settings.asNobody &&
        (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0))
        _exit(127);
    if (settings.processLimit >= 0) {
        const rlim_t count = static_cast<rlim_t>(settings.processLimit);
        const rlimit limit = {count, count};
        if (setrlimit(RLIMIT_NPROC, &limit) != 0 || setgroups(0, nullptr) != 0 ||
            setgid(ownUser()) != 0 || setuid(ownUser()) != 0)
            _exit(127);
    }
    if (settings.processors > 0) {
        cpu_set_t allowed;
        cpu_set_t chosen;
        CPU_ZERO(&chosen);
        if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) _exit(127);
        // Takes the first processors from those already allowed: with 2, 3 and 5 allowed and two
        // wanted, 2 and 3 are chosen. When fewer are allowed than wanted, all of them are taken.
        for (int processor = 0, taken = 0; processor < CPU_SETSIZE && taken < settings.processors;
             ++processor) {
            if (!CPU_ISSET(processor, &allowed)) continue;
            CPU_SET(processor, &chosen);
            ++taken;
        }
        if (sched_setaffinity(0, sizeof chosen, &chosen) != 0) _exit(127);
    }
    if (settings.fileSizeLimit >= 0) {
        const rlim_t bytes = static_cast<rlim_t>(settings.fileSizeLimit);
        const rlimit limit = {bytes, bytes};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    // Set after the opens above, which need descriptors of their own; descriptors already open
    // stay open under a lower limit.
    if (settings.openFileLimit >= 0) {
        const rlim_t count = static_cast<rlim_t>(settings.openFileLimit);
        const rlimit limit = {count, count};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(127);
    }
    // Both change how GNU getopt treats arguments. They are removed before the settings' entries
    // are added, so the caller's environment has no influence but a test can still set them.
    unsetenv("POSIXLY_CORRECT");
    unsetenv("POSIX_ME_HARDER");
    // putenv keeps the pointer and makes no copy; the strings belong to settings, which lives
    // until execv.
    for (const std::string& entry : settings.environment) putenv(const_cast<char*>(entry.c_str()));
    execv(argv[0], argv.data());
    _exit(127);
}

void RunningMailcleave::kill(int signal) { ::kill(child_, signal); }

int threadsOf(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // The number follows a tab, which stoi skips: "Threads:\t5" gives 5. A process that is
        // gone has no status file, and the result is 0.
        if (line.starts_with("Threads:")) return std::stoi(line.substr(8));
    }
    return 0;
}

// Polls a hundred times a second for the zombie state and doesn't reap the process, so finish()
// can still fetch its status. A process already reaped has no stat file, and the wait runs out
// with false.
bool endsWithin(pid_t pid, int seconds) {
    for (int wait = 0; wait < seconds * 100; ++wait) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // The name stands in parentheses and may itself contain some, so the last one counts: in
        // "42 (a) b) Z 1" the state is two characters after it.
        const std::size_t nameEnd = text.rfind(')');
        if (nameEnd != std::string::npos && nameEnd + 2 < text.size() && text[nameEnd + 2] == 'Z')
            return true;
        usleep(10000);
    }
    return false;
}

RunResult RunningMailcleave::finish() {
    int status = 0;
    if (waitpid(child_, &status, 0) != child_) throw std::runtime_error("waitpid failed");
    // A program ended by a signal gets a status as in a shell: SIGKILL, which is 9, gives 137.
    const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return {exitStatus, readFile(captures_ / "out"), readFile(captures_ / "err")};
}

RunResult runMailcleave(const std::vector<std::string>& arguments,
                        const boost::filesystem::path& workingDir, const RunSettings& settings) {
    return RunningMailcleave(arguments, workingDir, settings).finish();
}

// The root check comes first, so without root no child is forked.
bool canBecomeOtherUsers() { return geteuid() == 0 && mayBecome(nobody) && mayBecome(ownUser()); }

bool otherUsersCanRun() {
    // Checks the program itself and then each parent directory for the execute bit of others,
    // which on a directory permits passing through.
    for (boost::filesystem::path reached = MAILCLEAVE_BINARY; !reached.empty() && reached != "/";
         reached = reached.parent_path()) {
        struct stat attributes;
        if (stat(reached.c_str(), &attributes) != 0 || (attributes.st_mode & S_IXOTH) == 0)
            return false;
    }
    return true;
}

RunSettings withEnvironment(std::vector<std::string> environment) {
    RunSettings settings;
    settings.environment = std::move(environment);
    return settings;
}

RunSettings withFileSizeLimit(long bytes) {
    RunSettings settings;
    settings.fileSizeLimit = bytes;
    return settings;
}

RunResult runWithPipedMailbox(const TempDir& dir, const std::string& first,
                              const std::string& awaited, const std::function<void(pid_t)>& between,
                              const std::string& second, const RunSettings& settings) {
    if (mkfifo((dir / "in.mbox").c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    RunningMailcleave run({"-f", "in.mbox", "-d", "out"}, dir.path(), settings);
    {
        // Opening a FIFO for writing blocks until the program opens it for reading, so the run
        // must be started before this.
        std::ofstream mailbox((dir / "in.mbox").string(), std::ios::binary);
        // Flushed so that the program gets first before the wait for the file it should lead to.
        mailbox << first << std::flush;
        // Bounded, so that a program that never writes the file fails the test, not hangs it.
        for (int wait = 0;
             wait < 30000 && !awaited.empty() && !boost::filesystem::exists(dir / "out" / awaited);
             ++wait) {
            usleep(1000);
        }
        between(run.pid());
        mailbox << second;
    }
    // The mailbox was closed at the end of the block above; without that end of input, the program
    // could read on and this wait would not return.
    return run.finish();
}
