#pragma once

#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

/// What a run of the mailcleave program left behind.
struct RunResult {
    int status;
    std::string out;
    std::string err;
};

/// Runs the built program with arguments in directory workingDir, with the environment of
/// the tests plus environment ("NAME=value" entries), and no standard input.
RunResult runMailcleave(const std::vector<std::string>& arguments,
                        const boost::filesystem::path& workingDir,
                        const std::vector<std::string>& environment = {});
