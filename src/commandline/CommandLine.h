#pragma once

#include <functional>
#include <string>

#include <boost/filesystem/path.hpp>

#include "core/Options.h"

/// The program's command line: the options, the usage text and the checks of both paths.
class CommandLine {
public:
    /// Whether a directory may be named by -f without -r: the driver knows what a mailbox is.
    using MailboxDirectory = std::function<bool(const boost::filesystem::path& directory)>;

    /// A line that --version shows after the program's own, made only when it is asked for.
    using VersionDetails = std::function<std::string()>;

    /// A command line where isMailbox tells the directories that hold one mailbox, and whose
    /// version names versionDetails on a line after the program's own.
    explicit CommandLine(MailboxDirectory isMailbox = {}, VersionDetails versionDetails = {})
        : isMailbox_(std::move(isMailbox)), versionDetails_(std::move(versionDetails)) {}

    /// The settings named by the arguments. Ends the process after the help (status 0) and on
    /// every fatal problem (status 1); warns and goes on after a bad option or a left-over
    /// argument.
    Options parse(int argc, const char** argv) const;

    /// Applies the option returned as option, with its argument, to options.
    void apply(int option, const std::string& argument, Options& options) const;

    /// The one-line usage, or with shortOnly false the whole help.
    std::string usage(bool shortOnly) const;

    /// Whether both paths were given; writes a message for each one missing.
    bool checkRequired(const Options& options) const;
    /// The completed path of the existing file that argument names (with store set, or for a
    /// mail bundle, also a directory); ends the process otherwise.
    boost::filesystem::path checkInputFile(const std::string& argument, bool store = false) const;
    /// The completed path of the directory that argument names, created one level deep when
    /// missing; ends the process when it cannot be had.
    boost::filesystem::path checkOutputDir(const std::string& argument) const;
    /// The completed path of a manifest that does not exist yet, or none for "-"; ends the
    /// process when something is there.
    boost::filesystem::path checkManifest(const std::string& argument) const;

private:
    MailboxDirectory isMailbox_;
    VersionDetails versionDetails_;
};
