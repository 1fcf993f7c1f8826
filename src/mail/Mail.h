#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "core/NamingRule.h"
#include "mail/MessageFile.h"
#include "mail/Naming.h"
#include "mail/Sanitizer.h"
#include "platform/Directory.h"
#include "platform/TextFiles.h"

/// One message of the mailbox: its header lines, up to and including the first empty line,
/// then its body lines. It writes itself to a file named after its subject.
///
/// The splitter holds none of it: it calls begin() at the message's first line, hands on
/// every byte with write() as it reads it and each header line's text with readHeader(),
/// calls endHeader() once the header is complete, which decides the name, and close() at the
/// message's end.
class Mail {
public:
    /// Whether a header line begins with key ("subject:"), in any ASCII case.
    static bool isField(std::string_view line, std::string_view key);

    /// Whether line ends the header: an empty line, or one of only a carriage return, which
    /// is what is left of an empty line of a CRLF mailbox where text files end in a line feed.
    static bool endsHeader(std::string_view line) {
        return line.empty() || (line == "\r" && !TextFiles::endLinesWithCarriageReturn());
    }

    /// Starts the message's file in naming's directory, still without a name; a message of at
    /// most mostHeld bytes is held in memory whole instead (see held()), in buffer, an empty
    /// one whose memory is used again.
    void begin(Naming& naming, std::size_t mostHeld = 0, std::vector<char> buffer = {}) {
        naming_ = &naming;
        file_.begin(naming.directory(), mostHeld, std::move(buffer));
    }
    /// Takes the text of a header line, or of a piece of it, without its line end. The first
    /// line that begins with "Subject:" (in any ASCII case) gives the subject.
    void readHeader(std::string_view text, bool startsLine);
    /// What rule asks of the name and the file beyond the byte rule: a decoded subject,
    /// the message's date in front, its date as the file's time. separatorDate is the date of
    /// the message's "From " line, for a message whose Date field gives none.
    void follow(const NamingRule& rule, std::optional<std::int64_t> separatorDate);
    /// The header is complete: the file's name is decided.
    void endHeader();
    bool headerEnded() const { return headerEnded_; }
    /// Appends bytes of the message, unbitstuffed and with their line ends, to its file.
    void write(const char* data, std::size_t size) { file_.write(data, size); }
    /// Gives the complete file its name, or the next free one if that was taken meanwhile.
    void close();
    /// Ends a message that is held whole: its name is decided (see path() and subject()), and
    /// its bytes are the caller's to write.
    std::vector<char> closeHeld();
    /// Whether the message, ended now, would be held whole.
    bool held() const { return file_.held(); }
    /// The path decided for the message's file.
    const boost::filesystem::path& path() const { return path_; }
    /// The sanitized subject, trimmed, as far as a name can use it.
    std::string subject() const { return decodeSubject_ ? decodedName_ : subjectName_.result(); }
    /// What comes before the subject in the name: the date prefix, or nothing.
    const std::string& prefix() const { return prefix_; }
    /// The time the file is to carry, if any.
    std::optional<std::int64_t> fileTime() const { return fileTime_; }
    /// Removes the file of a message whose end will never come.
    void abandon() { file_.discard(); }

private:
    // How much of a Subject or Date field is kept to be decoded; a name never needs more.
    static constexpr std::size_t mostFieldBytes = 16 * 1024;
    enum class Field { other, subject, date };
    void keepField(std::string_view text, bool startsLine);
    // The decoded subject's name, the prefix and the file's time, once the header is read.
    void decideNameParts();

    Naming* naming_ = nullptr;
    MessageFile file_;
    // The first Subject line's value, sanitized as it comes, as far as a name can use it.
    Sanitizer subjectName_{Naming::longestSubject, true};
    bool inSubjectLine_ = false;
    bool subjectSeen_ = false;
    bool headerEnded_ = false;
    boost::filesystem::path path_;
    // What follow() asked for, and the fields as written, their lines joined by line feeds.
    bool decodeSubject_ = false;
    bool datePrefix_ = false;
    bool messageTimes_ = false;
    std::optional<std::int64_t> separatorDate_;
    Field field_ = Field::other;
    bool dateSeen_ = false;
    std::string subjectField_;
    std::string dateField_;
    std::string decodedName_;
    std::string prefix_;
    std::optional<std::int64_t> fileTime_;
};
