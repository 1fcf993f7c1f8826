#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/Directory.h"

/// The base names that this run has found taken or handed out, so that many messages of one
/// subject cost one file system query each instead of retesting every number from 1.
/// It only ever answers "taken" for a name that really is: names unknown to it are asked of
/// the file system as usual, or, once it holds the names that the output directory held at
/// the start of the run, looked up there. Either gives the same answer while nothing else
/// changes the directory; whatever does is caught when the file is named.
class TakenNames {
public:
    /// The most names recordDirectory keeps; a directory with more is asked name by name.
    static constexpr std::size_t mostRecorded = 50000;

    /// Keeps, of the entry names of the output directory, those that a message file of this
    /// program could be given, unless there are more than mostRecorded of them.
    void recordDirectory(const Directory& outputDir);
    /// Whether the directory's names were recorded.
    bool knowsDirectory() const { return existing_.has_value(); }
    /// Whether baseName's message file was in the directory at the start of the run.
    bool existed(const std::string& baseName) const;

    /// Whether the unnumbered name is known to be taken.
    bool contains(const std::string& name) const;
    /// Records the unnumbered name as taken.
    void insert(const std::string& name);

    /// The lowest collision number of stem not known to be taken; every lower one is.
    int firstUnknownNumber(const std::string& stem) const;
    /// Records stem with firstUnknownNumber(stem) as taken.
    void takeNumber(const std::string& stem);

private:
    std::optional<std::unordered_set<std::string>> existing_;
    std::unordered_set<std::string> names_;
    std::unordered_map<std::string, int> nextNumbers_;
};
