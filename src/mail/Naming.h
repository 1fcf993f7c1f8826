#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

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

    /// The most bytes of a file or folder name on the file systems of every platform (255
    /// UTF-16 units on Windows, which no name of as many UTF-8 bytes passes).
    static constexpr std::size_t longestComponent = 255;

    /// How choose() cuts a subject and numbers a name that is taken.
    struct Shape {
        /// The most characters of the subject in a name, and in a numbered one.
        std::size_t longest = longestSubject;
        std::size_t longestNumbered = longestNumberedSubject;
        /// Whether characters are what a reader sees as one (a letter with its marks), else
        /// code points.
        bool graphemes = false;
        /// What stands between a name and its collision number.
        std::string_view beforeNumber;
        /// The most UTF-16 units of the whole name with its number and ".eml" that the path
        /// leaves, the subject giving way down to 8 characters; 0 for no limit.
        std::size_t longestPath = 0;
    };

    /// What is known of the directory's names at the start: read once, none (it was just
    /// made), or nothing, so that every name is asked of the file system.
    enum class Listing { read, empty, asked };
    /// Names files in outputDir, which stays the caller's.
    explicit Naming(Directory& outputDir, Listing listing = Listing::read);

    /// The one place that turns a base name into the name of its message file.
    static std::string fileName(std::string baseName) { return baseName.append(suffix); }
    /// value in decimal, filled with "0" on the left to at least width digits.
    template <typename Integer>
    static std::string numbered(const Integer& value, int width);

    /// The next free base name, without ".eml", for a message whose sanitized subject is
    /// subject: prefix (the date, or nothing), then the subject cut to 27 characters, or cut to
    /// 23 and numbered from 0001, or "no_subject" and the next counter value.
    /// With shape, the caps and the number's form are shape's; the name never passes
    /// longestComponent bytes.
    std::string choose(const std::string& subject, const std::string& prefix,
                       const Shape& shape);
    std::string choose(const std::string& subject, const std::string& prefix = {}) {
        return choose(subject, prefix, Shape{});
    }
    /// The path of choose(subject, prefix, shape) in the directory.
    boost::filesystem::path next(const std::string& subject, const std::string& prefix,
                                 const Shape& shape) {
        return outputDir_.pathOf(fileName(choose(subject, prefix, shape)));
    }
    /// Whether the file of a name that is taken (its file name given) holds the message's bytes.
    using HoldsSame = std::function<bool(const std::string&)>;
    /// A base name chosen, and whether the message's file is there under it already.
    struct Found {
        std::string baseName;
        bool there = false;
    };
    /// As choose(), but a name that is taken in the directory is offered to holdsSame first:
    /// when its file holds the message's bytes, the name is the message's, handed out as if
    /// its file had been written, so that every later message gets the name it would have had.
    Found chooseOrFind(const std::string& subject, const std::string& prefix, const Shape& shape,
                       const HoldsSame& holdsSame);
    boost::filesystem::path next(const std::string& subject, const std::string& prefix = {}) {
        return next(subject, prefix, Shape{});
    }
    /// Offers to holdsSame, ahead of the message's turn and without the lock, the taken names
    /// that chooseOrFind() may offer it later, in its order, up to most of them and up to the
    /// first that holds the message or is free.
    void findAhead(const std::string& subject, const std::string& prefix, const Shape& shape,
                   const HoldsSame& holdsSame, std::size_t most);
    /// Gives a file its name with nameAs(path), which is false when the name is taken; then
    /// with the next free name for subject and prefix, until one is not. The path the file got.
    template <typename NameAs>
    boost::filesystem::path settle(boost::filesystem::path path, const std::string& subject,
                                   const std::string& prefix, const Shape& shape, NameAs nameAs) {
        while (!nameAs(path)) path = next(subject, prefix, shape);
        return path;
    }
    template <typename NameAs>
    boost::filesystem::path settle(boost::filesystem::path path, const std::string& subject,
                                   const std::string& prefix, NameAs nameAs) {
        return settle(std::move(path), subject, prefix, Shape{}, nameAs);
    }
    Directory& directory() { return outputDir_; }
    /// Whether the directory held no message file at the start, as far as it was listed.
    bool startedEmpty() const { return existing_ && existing_->empty(); }

    /// The naming of the folder below this directory that folders name, one name for each
    /// level, created where missing and kept with self's for the run; a name that a file or a
    /// device holds gets a collision number instead. Main thread only; fails with "Could not
    /// create directory: " when the system refuses.
    static std::shared_ptr<Naming> below(const std::shared_ptr<Naming>& self,
                                         const std::vector<std::string>& folders);

private:
    // The prefix and the subject cut to characters, as a name or a stem of numbers.
    static std::string cut(const std::string& subject, const std::string& prefix,
                           const Shape& shape, std::size_t characters);
    Found chooseWith(const std::string& subject, const std::string& prefix, const Shape& shape,
                     const HoldsSame* holdsSame);
    // Whether baseName may be handed out, or holds the message already (found.there); every
    // name asked about is recorded as tried.
    bool tryName(const std::string& baseName, const HoldsSame* holdsSame, Found& found);
    void listDirectory();
    std::shared_ptr<Naming> child(const std::string& name);

    /// Hashes names and views of them alike, so that a view is looked up without a copy.
    struct ComparableHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const {
            return std::hash<std::string_view>()(name);
        }
    };

    /// A folder below the directory, opened once.
    struct Folder {
        Directory directory;
        std::shared_ptr<Naming> naming;
    };

    Directory& outputDir_;
    // Guards everything below.
    std::mutex lock_;
    // The comparable names of message files that the directory held at the start, if known.
    std::optional<std::unordered_set<std::string, ComparableHash, std::equal_to<>>> existing_;
    // For each comparable base name tried: whether it was tried as a name (the top bit), and
    // as a stem how many collision numbers it has tried, so that many messages of one subject
    // cost one query each instead of retesting every number from 1.
    NameTable tried_;
    long noSubjectCounter_ = 1;
    // The folders below that names gave, by the name asked for; the main thread's alone.
    std::map<std::string, std::shared_ptr<Folder>> folders_;
};
