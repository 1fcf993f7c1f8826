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
