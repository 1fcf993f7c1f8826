#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/NamingRule.h"
#include "mail/AsciiNames.h"
#include "mail/NameTemplate.h"
#include "mail/Naming.h"
#include "mail/Sanitizer.h"
#include "platform/TextFiles.h"

/// What one message is, as far as its file needs: its header lines, up to and including the
/// first empty line, read as they come with readHeader(), of which only what the name and the
/// file's time take is kept; endHeader() decides those once the header is complete.
class Mail {
public:
    /// A message named by the subject's rule until follow() gives another.
    Mail();
    /// Whether a header line begins with key, given in lower case ("subject:"), in any ASCII
    /// case.
    static bool isField(std::string_view line, std::string_view key);

    /// Whether line ends the header: an empty line, or one of only a carriage return, which
    /// is what is left of an empty line of a CRLF mailbox where text files end in a line feed.
    static bool endsHeader(std::string_view line) {
        return line.empty() || (line == "\r" && !TextFiles::endLinesWithCarriageReturn());
    }

    /// Where a message stands, for the fields of a name template.
    struct Origin {
        /// The mailbox's name as messages give it (a path, or "standard input").
        std::string_view mailbox;
        /// The message's number in its mailbox, from 1.
        long number;
        /// The most UTF-16 units that the path below the output directory may take, where
        /// programs open only short paths; 0 for no limit.
        std::size_t pathRoom;
    };

    /// What rule asks of the name and the file beyond the byte rule: a decoded subject, the
    /// date in front, the date as the file's time. separatorDate is the date of the message's
    /// "From " line, for a message whose Date field gives none. rule stays the caller's.
    void follow(const NamingRule& rule, std::optional<std::int64_t> separatorDate);
    /// The name comes from nameTemplate, if given, for a message at origin; with ascii, in
    /// ASCII. Both stay the caller's.
    void nameBy(const NameTemplate* nameTemplate, const AsciiNames* ascii, Origin origin);
    /// Takes the text of a header line, or of a piece of it, without its line end. The first
    /// line that begins with "Subject:" (in any ASCII case) gives the subject.
    void readHeader(std::string_view text, bool startsLine);
    /// The header is complete: the parts of the name and the file's time are decided.
    void endHeader();
    bool headerEnded() const { return headerEnded_; }
    /// The sanitized subject, trimmed, as far as a name can use it.
    /// With a name template, the base name that it gives.
    std::string subject() const {
        if (nameTemplate_) return templateName_;
        return rule_->decodeSubjects ? decodedName_ : subjectName_.result();
    }
    /// The folders below the output directory that a name template puts the file in, as far
    /// as the header read so far gives them; none without a template.
    std::vector<std::string> templateFolders() const;
    /// How the name is cut and numbered.
    Naming::Shape shape() const;
    /// What comes before the subject in the name: the date prefix, or nothing.
    const std::string& prefix() const { return prefix_; }
    /// The time the file is to carry, if any.
    std::optional<std::int64_t> fileTime() const { return fileTime_; }

private:
    // How much of a Subject or Date field is kept to be decoded; a name never needs more.
    static constexpr std::size_t mostFieldBytes = 16 * 1024;
    enum class Field { other, subject, date, from, to, messageId };
    void keepField(std::string_view text, bool startsLine);
    bool keepsDate() const;
    // The folders and the base name that the template gives of the fields read so far.
    std::vector<std::string> expanded() const;

    const NamingRule* rule_;
    const NameTemplate* nameTemplate_ = nullptr;
    const AsciiNames* ascii_ = nullptr;
    Origin origin_;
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
    // With a name template, the From, To and Message-ID fields it needs, and the base name it
    // gives.
    bool fromSeen_ = false;
    bool toSeen_ = false;
    bool messageIdSeen_ = false;
    std::string fromField_;
    std::string toField_;
    std::string messageIdField_;
    std::string templateName_;
    std::string decodedName_;
    std::string prefix_;
    std::optional<std::int64_t> fileTime_;
};
