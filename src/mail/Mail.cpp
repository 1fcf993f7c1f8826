/*
 * Turns a message's header lines into the parts of its file name and the file's time. Each line
 * takes two paths: the subject is sanitized as it streams in, and the fields that a rule or
 * template needs are also kept as written. Once the header is complete, the kept fields are
 * decoded, dated and expanded into the name. The rule and template decide what is kept, so they
 * must be set before the first header line.
 */
#include "mail/Mail.h"

#include <algorithm>

#include "mail/Ascii.h"
#include "mail/MessageDate.h"
#include "mail/MessageFields.h"
#include "mail/Naming.h"
#include "mail/SubjectDecoder.h"

namespace {

// The keys are in lower case because isField() lowers the line's first byte, not the key's, before
// it compares them.
constexpr std::string_view subjectKey = "subject:";
constexpr std::string_view dateKey = "date:";
constexpr std::string_view fromKey = "from:";
constexpr std::string_view toKey = "to:";
constexpr std::string_view messageIdKey = "message-id:";

// The rule of a message that follows none: the subject's names.
const NamingRule plainRule;

using TemplateField = NameTemplate::Field;

// A field's lines joined as one, for a field that is not decoded.
std::string unfolded(std::string_view value) {
    std::string text(value);
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

// The last component of a mailbox's path, which names it for a person.
std::string mailboxName(std::string_view mailbox) {
    // A name without a slash, such as "standard input", is taken whole.
    const std::size_t slash = mailbox.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? mailbox : mailbox.substr(slash + 1));
}

}  // namespace

// rule_ is never null: it starts at plainRule and follow() takes a reference, so the other methods
// use it unchecked.
Mail::Mail() : rule_(&plainRule) {}

// key must not be empty, as its first byte is read unchecked. A line shorter than key gives a
// shorter piece to compare and so does not match.
bool Mail::isField(std::string_view line, std::string_view key) {
    // Most lines differ at the first byte; every key is lower case.
    if (line.empty() || Ascii::lower(line.front()) != key.front()) return false;
    return Ascii::equalIgnoringCase(line.substr(0, key.size()), key);
}

// A new subject length replaces the sanitizer together with any text it has taken, so this has to
// come before the subject is read.
void Mail::follow(const NamingRule& rule, std::optional<std::int64_t> separatorDate) {
    rule_ = &rule;
    separatorDate_ = separatorDate;
    // The subject is sanitized as it comes only as far as the name may use it.
    if (rule.subjectLength > 0) subjectName_ = Sanitizer(rule.subjectLength, true);
}

void Mail::nameBy(const NameTemplate* nameTemplate, const AsciiNames* ascii, Origin origin) {
    nameTemplate_ = nameTemplate;
    ascii_ = ascii;
    origin_ = origin;
}

Naming::Shape Mail::shape() const {
    Naming::Shape shape;
    if (nameTemplate_) shape = {SIZE_MAX, SIZE_MAX, true, "_"};
    else if (rule_->subjectLength > 0)
        shape = {rule_->subjectLength, rule_->subjectLength, true, ""};
    // With a template, expanded() passes the path limit to the template itself, so none is set
    // here.
    shape.longestPath = nameTemplate_ ? 0 : origin_.pathRoom;
    return shape;
}

// A template needs the Date field only if it uses the date or one of the parts cut from it.
bool Mail::keepsDate() const {
    if (rule_->datePrefix || rule_->messageTimes) return true;
    if (!nameTemplate_) return false;
    for (const TemplateField field : {TemplateField::date, TemplateField::time, TemplateField::year,
                                      TemplateField::month, TemplateField::day}) {
        if (nameTemplate_->uses(field)) return true;
    }
    return false;
}

void Mail::readHeader(std::string_view text, bool startsLine) {
    // keepField() must run before subjectSeen_ is set below, or it would take the first Subject
    // for a repeated one. It gets its own copy of the view, so the key it strips is still there
    // for the test that follows.
    if (rule_->decodeSubjects || rule_->datePrefix || rule_->messageTimes || nameTemplate_)
        keepField(text, startsLine);
    if (startsLine) {
        // A folded line begins with a blank and fails this test, so the streamed subject ends with
        // its first line. Only the copy that keepField() makes has the folded lines.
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
    // A later piece of a line, or a folded line, leaves field_ as it is and goes on in the same
    // field.
    if (startsLine && !continues) {
        field_ = Field::other;
        // Marks the field as seen and strips its key only on a match, so the tests below can be
        // tried in turn on the same text.
        const auto starts = [&](std::string_view key, bool wanted, bool* seen) {
            if (!wanted || *seen || !isField(text, key)) return false;
            *seen = true;
            text.remove_prefix(key.size());
            return true;
        };
        // The subject is seen by readHeader, after this.
        bool subjectSeen = subjectSeen_;
        const bool templated = nameTemplate_ != nullptr;
        if (starts(subjectKey, rule_->decodeSubjects || templated, &subjectSeen))
            field_ = Field::subject;
        else if (starts(dateKey, keepsDate(), &dateSeen_))
            field_ = Field::date;
        else if (starts(fromKey, templated, &fromSeen_))
            field_ = Field::from;
        else if (starts(toKey, templated, &toSeen_))
            field_ = Field::to;
        else if (starts(messageIdKey, templated, &messageIdSeen_))
            field_ = Field::messageId;
    }
    std::string* kept = nullptr;
    switch (field_) {
        case Field::subject: kept = &subjectField_; break;
        case Field::date: kept = &dateField_; break;
        case Field::from: kept = &fromField_; break;
        case Field::to: kept = &toField_; break;
        case Field::messageId: kept = &messageIdField_; break;
        case Field::other: break;
    }
    if (kept == nullptr) return;
    // The folded line's own blank stays after the line feed: "Subject: a" followed by " b" is kept
    // as " a\n b".
    if (continues && kept->size() < mostFieldBytes) kept->push_back('\n');
    // The inner min keeps the subtraction from wrapping below zero; a full field takes no more
    // bytes.
    kept->append(text.substr(0, mostFieldBytes - std::min(mostFieldBytes, kept->size())));
}

void Mail::endHeader() {
    headerEnded_ = true;
    inSubjectLine_ = false;
    // A rule length of 0, or one below Naming::longestSubject, still keeps that many here; shape()
    // carries the rule's own length.
    const std::size_t longest = std::max(rule_->subjectLength, Naming::longestSubject);
    if (rule_->decodeSubjects && !nameTemplate_ && !ascii_)
        decodedName_ = Sanitizer::ofText(SubjectDecoder::decode(subjectField_), longest);
    if (rule_->decodeSubjects && !nameTemplate_ && ascii_) {
        // The ASCII of the decoded text takes the byte rule of names that are not decoded.
        Sanitizer sanitizer(longest, true);
        sanitizer.add(ascii_->of(SubjectDecoder::decode(subjectField_)));
        decodedName_ = sanitizer.result();
    }
    std::optional<std::int64_t> date;
    if (keepsDate()) {
        // The Date field wins; the date of the separator line stands in only where the field gives
        // none.
        date = MessageDate::ofField(dateField_);
        if (!date) date = separatorDate_;
    }
    // Comes before the return below, because a template that uses no date leaves date empty and
    // still needs its name. The last element of expanded() is the base name, those before it the
    // folders.
    if (nameTemplate_) templateName_ = expanded().back();
    if (!date) return;
    if (rule_->datePrefix) prefix_ = MessageDate::prefix(*date);
    if (rule_->messageTimes) fileTime_ = date;
}

// Expands the template anew on each call, so it can be asked before endHeader() and then reflects
// only the fields read so far.
std::vector<std::string> Mail::templateFolders() const {
    if (!nameTemplate_) return {};
    std::vector<std::string> names = expanded();
    names.pop_back();
    return names;
}

std::vector<std::string> Mail::expanded() const {
    // The date is worked out here again, since fileTime_ is set only at the end of the header and
    // only if the rule asks for it.
    std::optional<std::int64_t> date = MessageDate::ofField(dateField_);
    if (!date) date = separatorDate_;
    // Without decoding, a value only has its lines joined; the mapping to ASCII applies to decoded
    // text alone.
    const auto text = [this](std::string_view value) {
        if (!rule_->decodeSubjects) return unfolded(value);
        return ascii_ ? ascii_->of(SubjectDecoder::decode(value)) : SubjectDecoder::decode(value);
    };
    NameTemplate::Values values;
    const auto set = [&values](TemplateField field, std::string value) {
        values[static_cast<std::size_t>(field)] = std::move(value);
    };
    const std::string subject = text(subjectField_);
    set(TemplateField::topic, MessageFields::topic(subject));
    set(TemplateField::subject, subject);
    // The display name, else the address.
    const auto person = [&text](const MessageFields::Address& address) {
        std::string name = text(address.displayName);
        return name.empty() ? address.address : name;
    };
    // The address is picked from the field as written and its display name decoded afterwards, so
    // a comma that only decoding brings out does not split it.
    const MessageFields::Address from = MessageFields::firstAddress(fromField_);
    set(TemplateField::from, person(from));
    set(TemplateField::fromAddress, from.address);
    set(TemplateField::to, person(MessageFields::firstAddress(toField_)));
    set(TemplateField::messageId, MessageFields::messageId(messageIdField_));
    set(TemplateField::mailbox, mailboxName(origin_.mailbox));
    set(TemplateField::number, Naming::numbered(origin_.number, Naming::noSubjectCounterWidth));
    // "YYYY-MM-DD_HHMM_" in the local time zone, as the date prefix has it.
    const std::string local = date ? MessageDate::prefix(*date) : std::string();
    // The time ends at offset 15: "2024-03-05_1407_" gives "2024-03-05", "1407", "2024", "03" and
    // "05". Without a date the text is empty and these five values are not set.
    if (local.size() >= 15) {
        set(TemplateField::date, local.substr(0, 10));
        set(TemplateField::time, local.substr(11, 4));
        set(TemplateField::year, local.substr(0, 4));
        set(TemplateField::month, local.substr(5, 2));
        set(TemplateField::day, local.substr(8, 2));
    }
    NameTemplate::Cleaning cleaning;
    // Letters of other scripts are let through only for text that was decoded and not mapped to
    // ASCII.
    cleaning.anyScript = rule_->decodeSubjects && !ascii_;
    cleaning.subjectLength = rule_->subjectLength;
    cleaning.longestPath = origin_.pathRoom;
    return nameTemplate_->expand(values, cleaning);
}
