#include "mail/Mail.h"

#include "mail/Ascii.h"
#include "mail/MessageDate.h"
#include "mail/Naming.h"
#include "mail/SubjectDecoder.h"

namespace {

constexpr std::string_view subjectKey = "subject:";
constexpr std::string_view dateKey = "date:";

}  // namespace

bool Mail::isField(std::string_view line, std::string_view key) {
    return Ascii::equalIgnoringCase(line.substr(0, key.size()), key);
}

void Mail::follow(const NamingRule& rule, std::optional<std::int64_t> separatorDate) {
    rule_ = rule;
    separatorDate_ = separatorDate;
}

void Mail::readHeader(std::string_view text, bool startsLine) {
    if (rule_.decodeSubjects || rule_.datePrefix || rule_.messageTimes) keepField(text, startsLine);
    if (startsLine) {
        inSubjectLine_ = !subjectSeen_ && isField(text, subjectKey);
        if (!inSubjectLine_) return;
        subjectSeen_ = true;
        text.remove_prefix(subjectKey.size());
    }
    if (inSubjectLine_) subjectName_.add(text);
}

// The first Subject and Date fields whole, their folded lines joined by line feeds, as far as
// they are kept.
void Mail::keepField(std::string_view text, bool startsLine) {
    const bool continues =
        startsLine && !text.empty() && (text.front() == ' ' || text.front() == '\t');
    if (startsLine && !continues) {
        field_ = Field::other;
        if (rule_.decodeSubjects && !subjectSeen_ && isField(text, subjectKey)) {
            field_ = Field::subject;
            text.remove_prefix(subjectKey.size());
        } else if ((rule_.datePrefix || rule_.messageTimes) && !dateSeen_ &&
                   isField(text, dateKey)) {
            field_ = Field::date;
            dateSeen_ = true;
            text.remove_prefix(dateKey.size());
        }
    }
    std::string* const kept = field_ == Field::subject ? &subjectField_
                              : field_ == Field::date  ? &dateField_
                                                       : nullptr;
    if (kept == nullptr) return;
    if (continues && kept->size() < mostFieldBytes) kept->push_back('\n');
    kept->append(text.substr(0, mostFieldBytes - std::min(mostFieldBytes, kept->size())));
}

void Mail::endHeader() {
    headerEnded_ = true;
    inSubjectLine_ = false;
    if (rule_.decodeSubjects)
        decodedName_ =
            Sanitizer::ofText(SubjectDecoder::decode(subjectField_), Naming::longestSubject);
    if (!rule_.datePrefix && !rule_.messageTimes) return;
    std::optional<std::int64_t> date = MessageDate::ofField(dateField_);
    if (!date) date = separatorDate_;
    if (!date) return;
    if (rule_.datePrefix) prefix_ = MessageDate::prefix(*date);
    if (rule_.messageTimes) fileTime_ = date;
}
