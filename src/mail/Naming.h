#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include <boost/filesystem/path.hpp>

#include "mail/TakenNames.h"
#include "platform/Directory.h"

/// How the run names its message files: in the output directory, after the sanitized subject
/// (see Mail::makeFileName), never a name that the run handed out before or that the
/// directory held at its start. Safe to ask from several threads: the main thread names each
/// message when its header ends, and whoever names a file asks again when something else took
/// the name meanwhile.
class Naming {
public:
    /// Names files in outputDir, which stays the caller's; reads its entries once.
    explicit Naming(Directory& outputDir);

    /// What follows the base name in the name of every message file.
    static constexpr std::string_view suffix = ".eml";
    /// The one place that turns a base name into the name of its message file.
    static std::string fileName(const std::string& baseName) {
        return std::string(baseName).append(suffix);
    }

    /// The path of the next free name for a message whose sanitized subject is subject.
    boost::filesystem::path next(const std::string& subject);
    Directory& directory() { return outputDir_; }

private:
    Directory& outputDir_;
    // Guards the record of names and the counter.
    std::mutex lock_;
    TakenNames taken_;
    long noSubjectCounter_ = 1;
};
