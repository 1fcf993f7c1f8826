#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "support/TempDir.h"

/// What a run of the mailcleave program left behind.
struct RunResult {
    int status;
    std::string out;
    std::string err;
};

/// How the program is started, beyond its arguments.
struct RunSettings {
    /// "NAME=value" entries added to the tests' environment.
    std::vector<std::string> environment;
    /// The largest file the program may write, in bytes; none when negative.
    long fileSizeLimit = -1;
    /// The most descriptors the program may have open; no limit of the tests' own when negative.
    long openFileLimit = -1;
    /// A file standard input comes from instead of /dev/null; "-" closes standard input.
    std::string standardInput;
    /// A file standard output goes to instead of the capture; "-" closes standard output.
    std::string standardOutput;
    /// A descriptor standard error goes to instead of the capture, when not negative.
    int standardError = -1;
    /// Standard error is a pipe that nobody reads any more.
    bool errorPipeWithoutReader = false;
    /// The working directory, which must be empty, is removed once the program is in it.
    bool workingDirGone = false;
    /// The program runs as the user nobody, without root's privileges (only when root).
    bool asNobody = false;
    /// The most processes and threads the program may have, when not negative: it then runs
    /// as a user that no other process has, whose processes the limit counts (only when root).
    long processLimit = -1;
    /// The program may run on this many of the processors the tests may use, when positive.
    int processors = 0;
};

/// Whether the tests run as root and may become the users that asNobody and processLimit
/// name (a user namespace may map no user but root).
bool canBecomeOtherUsers();
/// Whether a user other than root can run the program: every directory on its way is open to
/// others (a build below a private temporary directory is not).
bool otherUsersCanRun();

/// Settings with entries added to the environment.
RunSettings withEnvironment(std::vector<std::string> environment);
/// Settings with a largest file the program may write, in bytes.
RunSettings withFileSizeLimit(long bytes);

/// The program running in the background.
class RunningMailcleave {
public:
    RunningMailcleave(const std::vector<std::string>& arguments,
                      const boost::filesystem::path& workingDir, const RunSettings& settings = {});
    /// Sends the program signal.
    void kill(int signal);
    /// The program's process.
    pid_t pid() const { return child_; }
    /// Waits for the program to end.
    RunResult finish();

private:
    TempDir captures_;
    pid_t child_;
};

/// How many threads the running process pid has.
int threadsOf(pid_t pid);
/// Whether the process pid ends (and waits to be reaped) within seconds.
bool endsWithin(pid_t pid, int seconds);

/// Runs the built program with arguments in directory workingDir and no standard input.
RunResult runMailcleave(const std::vector<std::string>& arguments,
                        const boost::filesystem::path& workingDir,
                        const RunSettings& settings = {});

/// Runs the built program as "-f in.mbox -d out" in dir, where in.mbox is a pipe that gets
/// first, then, once out/awaited exists (at most 30 s; at once when awaited is empty), sees
/// between called with the program's process, and then gets second.
RunResult runWithPipedMailbox(const TempDir& dir, const std::string& first,
                              const std::string& awaited, const std::function<void(pid_t)>& between,
                              const std::string& second, const RunSettings& settings = {});
