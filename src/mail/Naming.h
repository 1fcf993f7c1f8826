#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include <boost/filesystem/path.hpp>

#include "mail/NameTable.h"
#include "platform/Directory.h"

/// The one place where a message file's name is decided, in mailbox order: never a name handed
/// out before in the run or held by the directory at its start. Safe to ask from any thread.
class Naming {
public:
    /// The longest name a subject gives, and the longest one that is numbered.
    static constexpr std::size_t longestSubject = 27;
    static constexpr std::size_t longestNumberedSubject = 23;
    /// The fewest digits of a collision number, and of the counter of messages without subject.
    static constexpr int collisionNumberWidth = 4;
    static constexpr int noSubjectCounterWidth = 6;
    /// What the names of messages without a subject begin with.
    static constexpr std::string_view noSubjectStem = "no_subject";
    /// What follows the base name in the name of every message file.
    static constexpr std::string_view suffix = ".eml";
    /// The most names of the directory kept from its start; one with more is asked name by name.
    static constexpr std::size_t mostListed = 50000;

    /// What is known of the directory's names at the start: read once, none (it was just
    /// made), or nothing, so that every name is asked of the file system.
    enum class Listing { read, empty, asked };
    /// Names files in outputDir, which stays the caller's.
    explicit Naming(Directory& outputDir, Listing listing = Listing::read);

    /// The one place that turns a base name into the name of its message file.
    static std::string fileName(const std::string& baseName) {
        return std::string(baseName).append(suffix);
    }
    /// value in decimal, filled with "0" on the left to at least width digits.
    template <typename Integer>
    static std::string numbered(const Integer& value, int width);

    /// The next free base name, without ".eml", for a message whose sanitized subject is
    /// subject: prefix (the date, or nothing), then the subject cut to 27 characters, or cut to
    /// 23 and numbered from 0001, or "no_subject" and the next counter value.
    std::string choose(const std::string& subject, const std::string& prefix = {});
    /// The path of choose(subject, prefix) in the directory.
    boost::filesystem::path next(const std::string& subject, const std::string& prefix = {}) {
        return outputDir_.pathOf(fileName(choose(subject, prefix)));
    }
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
    // Whether baseName may be handed out; every name asked about is recorded as tried.
    bool tryName(const std::string& baseName);
    void listDirectory();

    Directory& outputDir_;
    // Guards everything below.
    std::mutex lock_;
    // The comparable names of message files that the directory held at the start, if known.
    std::optional<std::unordered_set<std::string>> existing_;
    // For each comparable base name tried: whether it was tried as a name (the top bit), and
    // as a stem how many collision numbers it has tried, so that many messages of one subject
    // cost one query each instead of retesting every number from 1.
    NameTable tried_;
    long noSubjectCounter_ = 1;
};
