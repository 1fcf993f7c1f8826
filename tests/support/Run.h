#pragma once

#include <sys/types.h>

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
};

/// The program running in the background.
class RunningMailcleave {
public:
    RunningMailcleave(const std::vector<std::string>& arguments,
                      const boost::filesystem::path& workingDir, const RunSettings& settings = {});
    /// Waits for the program to end.
    RunResult finish();

private:
    TempDir captures_;
    pid_t child_;
};

/// Runs the built program with arguments in directory workingDir and no standard input.
RunResult runMailcleave(const std::vector<std::string>& arguments,
                        const boost::filesystem::path& workingDir,
                        const RunSettings& settings = {});
