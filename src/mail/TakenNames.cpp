#include "mail/TakenNames.h"

#include <string_view>

#include "mail/Naming.h"
#include "mail/Sanitizer.h"

bool TakenNames::contains(const std::string& name) const { return names_.contains(name); }

void TakenNames::insert(const std::string& name) { names_.insert(name); }

int TakenNames::firstUnknownNumber(const std::string& stem) const {
    const auto found = nextNumbers_.find(stem);
    return found == nextNumbers_.end() ? 1 : found->second;
}

void TakenNames::takeNumber(const std::string& stem) {
    ++nextNumbers_.try_emplace(stem, 1).first->second;
}

namespace {

// Only letters, digits and "_" make the base of a name that this program gives.
bool couldBeGiven(std::string_view baseName) {
    for (const char character : baseName) {
        if (!Sanitizer::keeps(character) && character != '_') return false;
    }
    return !baseName.empty();
}

// The form in which names are compared where the file system ignores case.
std::string comparable(std::string_view name) {
    std::string folded(name);
    if (Directory::ignoresCase()) {
        for (char& character : folded) {
            if (character >= 'A' && character <= 'Z')
                character = static_cast<char>(character - 'A' + 'a');
        }
    }
    return folded;
}

}  // namespace

bool TakenNames::existed(const std::string& baseName) const {
    if (!Directory::ignoresCase()) return existing_->contains(baseName);
    return existing_->contains(comparable(baseName));
}

void TakenNames::recordDirectory(const Directory& outputDir) {
    std::unordered_set<std::string> existing;
    bool complete = true;
    const bool listed = outputDir.listEntries([&](std::string_view name) {
        if (!name.ends_with(Naming::suffix)) return true;
        name.remove_suffix(Naming::suffix.size());
        if (!couldBeGiven(name)) return true;
        if (existing.size() == mostRecorded) return complete = false;
        existing.emplace(comparable(name));
        return true;
    });
    if (listed && complete) existing_ = std::move(existing);
}
