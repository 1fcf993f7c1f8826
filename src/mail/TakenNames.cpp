#include "mail/TakenNames.h"

bool TakenNames::contains(const std::string& name) const { return names_.contains(name); }

void TakenNames::insert(const std::string& name) { names_.insert(name); }

int TakenNames::firstUnknownNumber(const std::string& stem) const {
    const auto found = nextNumbers_.find(stem);
    return found == nextNumbers_.end() ? 1 : found->second;
}

void TakenNames::takeNumber(const std::string& stem) {
    ++nextNumbers_.try_emplace(stem, 1).first->second;
}

void TakenNames::recordDirectory(const std::vector<std::string>& entryNames) {
    const std::string extension = ".eml";
    existing_.emplace();
    for (const std::string& name : entryNames) {
        if (name.size() > extension.size() && name.ends_with(extension))
            existing_->insert(name.substr(0, name.size() - extension.size()));
    }
}
