#include "mail/Mail.h"

#include "mail/Ascii.h"
#include "mail/MessageDate.h"
#include "mail/Naming.h"
#include "mail/SubjectDecoder.h"

#include <charconv>
#include <iterator>

namespace {

constexpr std::string_view subjectKey = "subject:";
constexpr std::string_view dateKey = "date:";

bool isFree(const Directory& outputDir, const std::string& baseName, const TakenNames& takenNames,
            long noSubjectCounter) {
    const std::string name = Naming::fileName(baseName);
    if (Directory::isReserved(name)) return false;
    if (takenNames.tried(baseName, noSubjectCounter)) return false;
    if (takenNames.knowsDirectory()) return !takenNames.existed(baseName);
    return outputDir.isFree(name);
}

}  // namespace

bool Mail::isField(std::string_view line, std::string_view key) {
    return Ascii::equalIgnoringCase(line.substr(0, key.size()), key);
}

std::string Mail::makeFileName(std::string subject, const Directory& outputDir,
                               long& noSubjectCounter, TakenNames& takenNames,
                               const std::string& prefix) {
    if (subject.empty()) {
        for (;;) {
            std::string candidate = prefix + std::string(noSubjectStem) +
                                    toString(noSubjectCounter, noSubjectCounterWidth);
            const bool free = isFree(outputDir, candidate, takenNames, noSubjectCounter);
            ++noSubjectCounter;
            if (free) return candidate;
        }
    }
    // The caps count characters; the prefix comes before them.
    subject = prefix + std::string(Sanitizer::cut(subject, longestSubject));
    const bool free = isFree(outputDir, subject, takenNames, noSubjectCounter);
    takenNames.tryUnnumbered(subject);
    if (free) return subject;
    subject.resize(prefix.size() + Sanitizer::cut(std::string_view(subject).substr(prefix.size()),
                                                  longestNumberedSubject)
                                       .size());
    for (;;) {
        std::string candidate =
            subject + toString(takenNames.firstUnknownNumber(subject), collisionNumberWidth);
        const bool numberFree = isFree(outputDir, candidate, takenNames, noSubjectCounter);
        takenNames.takeNumber(subject);
        if (numberFree) return candidate;
    }
}

template <typename Integer>
std::string Mail::toString(const Integer& value, int width) {
    // Once per name tried, so without a stream: digits, then zeros in front.
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    std::string text(digits, end);
    if (value >= 0 && text.size() < static_cast<std::size_t>(width))
        text.insert(0, static_cast<std::size_t>(width) - text.size(), '0');
    return text;
}

template std::string Mail::toString<int>(const int&, int);
template std::string Mail::toString<long>(const long&, int);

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
        decodedName_ = Sanitizer::ofText(SubjectDecoder::decode(subjectField_), longestSubject);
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
