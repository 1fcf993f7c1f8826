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
    decodeSubject_ = rule.decodeSubjects;
    datePrefix_ = rule.datePrefix;
    messageTimes_ = rule.messageTimes;
    separatorDate_ = separatorDate;
}

void Mail::readHeader(std::string_view text, bool startsLine) {
    if (decodeSubject_ || datePrefix_ || messageTimes_) keepField(text, startsLine);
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
        if (decodeSubject_ && !subjectSeen_ && isField(text, subjectKey)) {
            field_ = Field::subject;
            text.remove_prefix(subjectKey.size());
        } else if ((datePrefix_ || messageTimes_) && !dateSeen_ && isField(text, dateKey)) {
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

void Mail::decideNameParts() {
    if (decodeSubject_)
        decodedName_ =
            Sanitizer::ofText(SubjectDecoder::decode(subjectField_), Naming::longestSubject);
    if (!datePrefix_ && !messageTimes_) return;
    std::optional<std::int64_t> date = MessageDate::ofField(dateField_);
    if (!date) date = separatorDate_;
    if (!date) return;
    if (datePrefix_) prefix_ = MessageDate::prefix(*date);
    if (messageTimes_) {
        fileTime_ = date;
        file_.keepTime(*date);
    }
}

void Mail::endHeader() {
    headerEnded_ = true;
    inSubjectLine_ = false;
    decideNameParts();
    path_ =
        naming_->settle(naming_->next(subject(), prefix_), subject(), prefix_,
                        [this](const boost::filesystem::path& path) { return file_.place(path); });
}

void Mail::close() {
    if (!headerEnded_) endHeader();
    path_ = naming_->settle(path_, subject(), prefix_, [this](const boost::filesystem::path& path) {
        return file_.name(path);
    });
}

std::vector<char> Mail::closeHeld() {
    if (!headerEnded_) endHeader();
    return file_.takeHeld();
}
