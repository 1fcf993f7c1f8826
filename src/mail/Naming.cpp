#include "mail/Naming.h"

#include <charconv>
#include <cstdint>
#include <iterator>

#include "mail/Graphemes.h"
#include "mail/NameForm.h"
#include "mail/Sanitizer.h"
#include "platform/Fatal.h"
#include "platform/FileSystem.h"
#include "platform/ShownName.h"

namespace {

constexpr std::uint32_t triedAsName = 0x80000000u;

// Only letters, digits and "_" make the base of a name that this program gives, and "-" of a
// date prefix; a decoded subject's letters and digits are the bytes from 0x80 of UTF-8.
bool couldBeGiven(std::string_view baseName) {
    for (const char character : baseName) {
        if (!Sanitizer::keeps(character) && character != '_' && character != '-' &&
            static_cast<unsigned char>(character) < 0x80)
            return false;
    }
    return !baseName.empty();
}

}  // namespace

Naming::Naming(Directory& outputDir, Listing listing) : outputDir_(outputDir) {
    // One listing of the directory spares a query for every name tried.
    if (listing == Listing::read) listDirectory();
    if (listing == Listing::empty) existing_.emplace();
}

template <typename Integer>
std::string Naming::numbered(const Integer& value, int width) {
    // Once per name tried, so without a stream: digits, then zeros in front.
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    std::string text(digits, end);
    if (value >= 0 && text.size() < static_cast<std::size_t>(width))
        text.insert(0, static_cast<std::size_t>(width) - text.size(), '0');
    return text;
}

template std::string Naming::numbered<int>(const int&, int);
template std::string Naming::numbered<long>(const long&, int);

std::string Naming::choose(const std::string& subject, const std::string& prefix,
                          const Shape& shape) {
    return chooseWith(subject, prefix, shape, nullptr).baseName;
}

Naming::Found Naming::chooseOrFind(const std::string& subject, const std::string& prefix,
                                   const Shape& shape, const HoldsSame& holdsSame) {
    return chooseWith(subject, prefix, shape, &holdsSame);
}

Naming::Found Naming::chooseWith(const std::string& subject, const std::string& prefix,
                                 const Shape& shape, const HoldsSame* holdsSame) {
    const std::lock_guard<std::mutex> guard(lock_);
    Found found;
    if (subject.empty()) {
        for (;;) {
            found.baseName = prefix + std::string(noSubjectStem) +
                             numbered(noSubjectCounter_++, noSubjectCounterWidth);
            if (tryName(found.baseName, holdsSame, found)) return found;
        }
    }
    found.baseName = cut(subject, prefix, shape, shape.longest);
    if (tryName(found.baseName, holdsSame, found)) return found;
    const std::string stem =
        cut(subject, prefix, shape, shape.longestNumbered) + std::string(shape.beforeNumber);
    const std::string stemKey = comparableName(stem);
    for (;;) {
        const std::uint32_t numbers = tried_.get(stemKey);
        tried_.set(stemKey, numbers + 1);
        found.baseName =
            stem + numbered(static_cast<int>((numbers & ~triedAsName) + 1), collisionNumberWidth);
        if (tryName(found.baseName, holdsSame, found)) return found;
    }
}

std::string Naming::cut(const std::string& subject, const std::string& prefix,
                        const Shape& shape, std::size_t characters) {
    // The caps count characters; the prefix comes before them. Room is left in every name for
    // its suffix and a number of six digits.
    const std::size_t room = longestComponent - suffix.size() - shape.beforeNumber.size() - 6 -
                             std::min(prefix.size(), longestComponent / 2);
    std::string_view part = shape.graphemes ? Graphemes::cut(subject, characters)
                                            : Sanitizer::cut(subject, characters);
    part = Graphemes::cutToBytes(part, room);
    if (shape.longestPath > 0) {
        const std::size_t taken = Graphemes::utf16Length(prefix) + shape.beforeNumber.size() +
                                  collisionNumberWidth + suffix.size();
        const std::size_t floor = Graphemes::utf16Length(Graphemes::cut(part, 8));
        const std::size_t left = shape.longestPath - std::min(shape.longestPath, taken);
        part = Graphemes::cutToUtf16(part, std::max(floor, left));
    }
    // Room for the suffix too, which the file name appends without a second allocation.
    std::string name;
    name.reserve(prefix.size() + part.size() + suffix.size());
    return name.append(prefix).append(part);
}

// The names are those chooseWith() tries, from where it stands now: what it tries later only
// skips more of them. The files are read without the lock, so that the turn of the messages
// before is not held up.
void Naming::findAhead(const std::string& subject, const std::string& prefix,
                       const Shape& shape, const HoldsSame& holdsSame, std::size_t most) {
    std::vector<std::string> names;
    std::string name;
    std::string stem;
    if (!subject.empty()) {
        name = cut(subject, prefix, shape, shape.longest);
        stem = cut(subject, prefix, shape, shape.longestNumbered) +
               std::string(shape.beforeNumber);
    }
    {
        const std::lock_guard<std::mutex> guard(lock_);
        const auto untried = [&](const std::string& baseName) {
            return !(tried_.get(comparableName(baseName)) & triedAsName);
        };
        if (subject.empty()) {
            for (long counter = noSubjectCounter_; names.size() < most; ++counter) {
                std::string baseName = prefix + std::string(noSubjectStem) +
                                       numbered(counter, noSubjectCounterWidth);
                if (untried(baseName)) names.push_back(std::move(baseName));
            }
        } else {
            if (untried(name)) names.push_back(std::move(name));
            const std::uint32_t numbers = tried_.get(comparableName(stem)) & ~triedAsName;
            for (std::uint32_t number = numbers + 1; names.size() < most; ++number) {
                std::string baseName =
                    stem + numbered(static_cast<int>(number), collisionNumberWidth);
                if (untried(baseName)) names.push_back(std::move(baseName));
            }
        }
    }
    // The listing is made once, at the start, and never changed after.
    for (const std::string& baseName : names) {
        const std::string taken = fileName(baseName);
        if (Directory::isReserved(taken)) continue;
        const bool free =
            existing_ ? !existing_->contains(comparableName(baseName)) : outputDir_.isFree(taken);
        if (free || holdsSame(taken)) return;
    }
}

std::shared_ptr<Naming> Naming::below(const std::shared_ptr<Naming>& self,
                                      const std::vector<std::string>& folders) {
    std::shared_ptr<Naming> naming = self;
    for (const std::string& name : folders) naming = naming->child(name);
    return naming;
}

std::shared_ptr<Naming> Naming::child(const std::string& name) {
    const std::string key = comparableName(name);
    if (const auto found = folders_.find(key); found != folders_.end())
        return std::shared_ptr<Naming>(found->second, found->second->naming.get());
    auto folder = std::make_shared<Folder>();
    for (long number = 0;; ++number) {
        const std::string tried =
            number == 0 ? name : name + "_" + numbered(number, collisionNumberWidth);
        // A device's name is never created, and a file in the way is never written through.
        if (Directory::isReserved(tried)) continue;
        switch (folder->directory.openChild(outputDir_, tried)) {
            case Directory::Child::created:
                folder->directory.creationMethod = outputDir_.creationMethod.load();
                folder->naming = std::make_shared<Naming>(folder->directory, Listing::empty);
                break;
            case Directory::Child::opened:
                folder->directory.creationMethod = outputDir_.creationMethod.load();
                folder->naming = std::make_shared<Naming>(folder->directory);
                break;
            case Directory::Child::taken:
                continue;
            case Directory::Child::failed:
                throw Failure(
                    "Could not create directory: " +
                    ShownName::of(FileSystem::nativeText(outputDir_.pathOf(tried))) + ": " +
                    folder->directory.errorText());
        }
        break;
    }
    folders_.emplace(key, folder);
    return std::shared_ptr<Naming>(folder, folder->naming.get());
}

bool Naming::tryName(const std::string& baseName, const HoldsSame* holdsSame, Found& found) {
    // Where case counts, a name is its own comparable form, with no copy made.
    const bool folds = Directory::ignoresCase();
    const std::string folded = folds ? comparableName(baseName) : std::string();
    const std::string_view key = folds ? std::string_view(folded) : std::string_view(baseName);
    if (tried_.addBits(key, triedAsName) & triedAsName) return false;
    const std::string name = fileName(baseName);
    if (Directory::isReserved(name)) return false;
    const bool free = existing_ ? existing_->empty() || !existing_->contains(key)
                                : outputDir_.isFree(name);
    if (free) return true;
    found.there = holdsSame && (*holdsSame)(name);
    return found.there;
}

void Naming::listDirectory() {
    std::unordered_set<std::string, ComparableHash, std::equal_to<>> existing;
    bool complete = true;
    const bool listed = outputDir_.listEntries([&](std::string_view name) {
        if (!name.ends_with(suffix)) return true;
        name.remove_suffix(suffix.size());
        if (!couldBeGiven(name)) return true;
        if (existing.size() == mostListed) return complete = false;
        existing.emplace(comparableName(name));
        return true;
    });
    if (listed && complete) existing_ = std::move(existing);
}
