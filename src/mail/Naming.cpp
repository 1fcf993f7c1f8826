#include "mail/Naming.h"

#include <charconv>
#include <cstdint>
#include <iterator>

#include "mail/NameForm.h"
#include "mail/Sanitizer.h"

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

std::string Naming::choose(const std::string& subject, const std::string& prefix) {
    const std::lock_guard<std::mutex> guard(lock_);
    if (subject.empty()) {
        for (;;) {
            std::string candidate = prefix + std::string(noSubjectStem) +
                                    numbered(noSubjectCounter_++, noSubjectCounterWidth);
            if (tryName(candidate)) return candidate;
        }
    }
    // The caps count characters; the prefix comes before them.
    std::string name = prefix + std::string(Sanitizer::cut(subject, longestSubject));
    if (tryName(name)) return name;
    const std::string stem = prefix + std::string(Sanitizer::cut(subject, longestNumberedSubject));
    const std::string stemKey = comparableName(stem);
    for (;;) {
        const std::uint32_t numbers = tried_.get(stemKey);
        tried_.set(stemKey, numbers + 1);
        std::string candidate =
            stem + numbered(static_cast<int>((numbers & ~triedAsName) + 1), collisionNumberWidth);
        if (tryName(candidate)) return candidate;
    }
}

bool Naming::tryName(const std::string& baseName) {
    const std::string key = comparableName(baseName);
    const std::uint32_t value = tried_.get(key);
    if (value & triedAsName) return false;
    tried_.set(key, value | triedAsName);
    if (Directory::isReserved(fileName(baseName))) return false;
    if (existing_) return !existing_->contains(key);
    return outputDir_.isFree(fileName(baseName));
}

void Naming::listDirectory() {
    std::unordered_set<std::string> existing;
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
