/*
 * Collects the first of each wanted header field from lines that may arrive in pieces. A line that
 * starts a field selects the string that later pieces and folded lines are appended to, and the
 * next unfolded line or end() trims it.
 */
#include "mail/HeaderRecord.h"

#include <algorithm>
#include <iterator>

#include "mail/Mail.h"

namespace {

struct Field {
    std::string_view key;
    std::string HeaderRecord::* value;
};
constexpr Field fields[] = {
    {"message-id:", &HeaderRecord::messageId}, {"date:", &HeaderRecord::date},
    {"from:", &HeaderRecord::from},            {"to:", &HeaderRecord::to},
    {"subject:", &HeaderRecord::subject},
};

bool isBlank(char character) { return character == ' ' || character == '\t'; }

void trimEnd(std::string& text) {
    while (!text.empty() && (isBlank(text.back()) || text.back() == '\r')) text.pop_back();
}

}  // namespace

// A folded line's break goes, its blanks stay: the field as RFC 5322 unfolds it.
void HeaderRecord::readHeader(std::string_view text, bool startsLine) {
    if (startsLine) {
        const bool continues = !text.empty() && isBlank(text.front());
        if (!continues) {
            if (field_) trimEnd(*field_);
            field_ = nullptr;
            for (std::size_t index = 0; index < std::size(fields); ++index) {
                // The table index is also the field's bit in seen_. A repeated field matches
                // nothing, so field_ stays null and its folded lines are dropped too.
                if ((seen_ & (1u << index)) || !Mail::isField(text, fields[index].key)) continue;
                seen_ |= 1u << index;
                field_ = &(this->*fields[index].value);
                text.remove_prefix(fields[index].key.size());
                while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
                break;
            }
        } else if (field_ && !field_->empty() && field_->back() == '\r') {
            // The carriage return left from the line before would otherwise stand inside the
            // joined value.
            field_->pop_back();
        }
    }
    if (!field_) return;
    // The blanks after the colon may come in a later piece than the key.
    if (field_->empty()) {
        while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    }
    // With 16380 bytes kept, 4 more fit; at the limit nothing is added.
    field_->append(text.substr(0, mostFieldBytes - std::min(mostFieldBytes, field_->size())));
}

void HeaderRecord::end() {
    if (field_) trimEnd(*field_);
    field_ = nullptr;
}
