#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>

/// The base names that this run has found taken or handed out, so that many messages of one
/// subject cost one file system query each instead of retesting every number from 1.
/// It only ever answers "taken" for a name that really is: names unknown to it are asked of
/// the file system as usual.
class TakenNames {
public:
    /// Whether the unnumbered name is known to be taken.
    bool contains(const std::string& name) const;
    /// Records the unnumbered name as taken.
    void insert(const std::string& name);

    /// The lowest collision number of stem not known to be taken; every lower one is.
    int firstUnknownNumber(const std::string& stem) const;
    /// Records stem with firstUnknownNumber(stem) as taken.
    void takeNumber(const std::string& stem);

private:
    std::unordered_set<std::string> names_;
    std::unordered_map<std::string, int> nextNumbers_;
};
