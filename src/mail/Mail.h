#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/NamingRule.h"
#include "mail/Naming.h"
#include "mail/Sanitizer.h"
#include "platform/TextFiles.h"

/// What one message is, as far as its file needs: its header lines, up to and including the
/// first empty line, read as they come with readHeader(), of which only what the name and the
/// file's time take is kept; endHeader() decides those once the header is complete.
class Mail {
public:
    /// Whether a header line begins with key ("subject:"), in any ASCII case.
    static bool isField(std::string_view line, std::string_view key);

    /// Whether line ends the header: an empty line, or one of only a carriage return, which
    /// is what is left of an empty line of a CRLF mailbox where text files end in a line feed.
    static bool endsHeader(std::string_view line) {
        return line.empty() || (line == "\r" && !TextFiles::endLinesWithCarriageReturn());
    }

    /// What rule asks of the name and the file beyond the byte rule: a decoded subject, the
    /// date in front, the date as the file's time. separatorDate is the date of the message's
    /// "From " line, for a message whose Date field gives none.
    void follow(const NamingRule& rule, std::optional<std::int64_t> separatorDate);
    /// Takes the text of a header line, or of a piece of it, without its line end. The first
    /// line that begins with "Subject:" (in any ASCII case) gives the subject.
    void readHeader(std::string_view text, bool startsLine);
    /// The header is complete: the parts of the name and the file's time are decided.
    void endHeader();
    bool headerEnded() const { return headerEnded_; }
    /// The sanitized subject, trimmed, as far as a name can use it.
    std::string subject() const {
        return rule_.decodeSubjects ? decodedName_ : subjectName_.result();
    }
    /// What comes before the subject in the name: the date prefix, or nothing.
    const std::string& prefix() const { return prefix_; }
    /// The time the file is to carry, if any.
    std::optional<std::int64_t> fileTime() const { return fileTime_; }

private:
    // How much of a Subject or Date field is kept to be decoded; a name never needs more.
    static constexpr std::size_t mostFieldBytes = 16 * 1024;
    enum class Field { other, subject, date };
    void keepField(std::string_view text, bool startsLine);

    NamingRule rule_;
    std::optional<std::int64_t> separatorDate_;
    // The first Subject line's value, sanitized as it comes, as far as a name can use it.
    Sanitizer subjectName_{Naming::longestSubject, true};
    bool inSubjectLine_ = false;
    bool subjectSeen_ = false;
    bool headerEnded_ = false;
    // The field being read, and the first Subject and Date fields as written, their lines
    // joined by line feeds, where the rule needs them.
    Field field_ = Field::other;
    bool dateSeen_ = false;
    std::string subjectField_;
    std::string dateField_;
    std::string decodedName_;
    std::string prefix_;
    std::optional<std::int64_t> fileTime_;
};
