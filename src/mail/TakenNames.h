#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "mail/NameTable.h"
#include "platform/Directory.h"

/// The base names that this run has tried, so that a name it handed out is never handed out
/// again, and many messages of one subject cost one file system query each instead of
/// retesting every number from 1. Without a record per message: a subject tried unnumbered is
/// kept, and of numbered names only how many numbers each stem has tried; a name is checked
/// against every stem and number that could have made it. Every name tried was handed out or
/// found taken, so it only ever answers "taken" for a name that really is.
///
/// It also keeps the names that the output directory held at the start of the run, when they
/// are not too many; names unknown to both are asked of the file system as usual. Either gives
/// the same answer while nothing else changes the directory; whatever does is caught when the
/// file is named.
class TakenNames {
public:
    /// The most names recordDirectory keeps; a directory with more is asked name by name.
    static constexpr std::size_t mostRecorded = 50000;

    /// The form in which two names are the same for the file system of the output directory:
    /// without case where it ignores case, as Windows does for every script.
    static std::string comparable(std::string_view name);

    /// Keeps, of the entry names of the output directory, those that a message file of this
    /// program could be given, unless there are more than mostRecorded of them.
    void recordDirectory(const Directory& outputDir);
    /// Records that the directory held no entries, as one just made does.
    void recordEmptyDirectory() { existing_.emplace(); }
    /// Whether the directory's names were recorded.
    bool knowsDirectory() const { return existing_.has_value(); }
    /// Whether baseName's message file was in the directory at the start of the run.
    bool existed(const std::string& baseName) const;

    /// Whether the run tried baseName before: unnumbered, numbered, or as a no-subject name
    /// below noSubjectCounter.
    bool tried(std::string_view baseName, long noSubjectCounter) const;
    /// Records the unnumbered name as tried.
    void tryUnnumbered(std::string_view name);
    /// The lowest collision number of stem not tried yet; every lower one is.
    int firstUnknownNumber(std::string_view stem) const;
    /// Records stem with firstUnknownNumber(stem) as tried.
    void takeNumber(std::string_view stem);

private:
    bool triedNumbered(std::string_view key) const;

    std::optional<std::unordered_set<std::string>> existing_;
    // For each comparable stem or subject: whether it was tried unnumbered (the top bit), and
    // how many collision numbers it has tried.
    NameTable tried_;
};
