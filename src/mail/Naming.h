#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include <boost/filesystem/path.hpp>

#include "mail/TakenNames.h"
#include "platform/Directory.h"

/// How the run names its message files: in the output directory, after the sanitized subject
/// (see Mail::makeFileName), never a name that the run handed out before or that the
/// directory held at its start. The main thread decides each message's name when its header
/// ends, in mailbox order, so the names are the same whoever gives the files their names
/// later; only a name that something outside the run took meanwhile moves a file on to the
/// next free one. Safe to ask from several threads.
class Naming {
public:
    /// Names files in outputDir, which stays the caller's; reads its entries once.
    explicit Naming(Directory& outputDir);
    /// Says that a directory was just made by the run, and so holds no entries to read.
    enum Empty { empty };
    /// Names files in outputDir, which stays the caller's and was just made.
    Naming(Directory& outputDir, Empty) : outputDir_(outputDir) { taken_.recordEmptyDirectory(); }

    /// What follows the base name in the name of every message file.
    static constexpr std::string_view suffix = ".eml";
    /// The one place that turns a base name into the name of its message file.
    static std::string fileName(const std::string& baseName) {
        return std::string(baseName).append(suffix);
    }

    /// The path of the next free name for a message whose sanitized subject is subject, the
    /// name beginning with prefix (the date, or nothing).
    boost::filesystem::path next(const std::string& subject, const std::string& prefix = {});
    /// Gives a file its name with nameAs(path), which is false when the name is taken; then
    /// with the next free name for subject and prefix, until one is not. The path the file got.
    template <typename NameAs>
    boost::filesystem::path settle(boost::filesystem::path path, const std::string& subject,
                                   const std::string& prefix, NameAs nameAs) {
        while (!nameAs(path)) path = next(subject, prefix);
        return path;
    }
    Directory& directory() { return outputDir_; }

private:
    Directory& outputDir_;
    // Guards the record of names and the counter of messages without a subject.
    std::mutex lock_;
    TakenNames taken_;
    long noSubjectCounter_ = 1;
};
