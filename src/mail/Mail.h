#pragma once

#include <string>
#include <string_view>

#include <boost/filesystem/path.hpp>

#include "commandline/Options.h"
#include "mail/LineQueue.h"
#include "mail/MessageFile.h"
#include "mail/TakenNames.h"
#include "platform/TextFiles.h"

/// One message of the mailbox: its header lines, up to and including the first empty line,
/// then its body lines. It writes itself to a file named after its subject.
///
/// A message held whole is written by save(). The splitter holds only the header: it calls
/// open() once the header is complete, hands on the body with write() as it reads it, and
/// calls close() at the message's end; save() is open() and close() in one.
class Mail {
public:
    /// Takes every line out of pending; body lines are unbitstuffed when options ask for it.
    Mail(LineQueue& pending, const Options& options);

    /// Whether line ends the header: an empty line, or one of only a carriage return, which
    /// is what is left of an empty line of a CRLF mailbox where text files end in a line feed.
    static bool endsHeader(std::string_view line) {
        return line.empty() || (line == "\r" && !TextFiles::endLinesWithCarriageReturn());
    }

    /// The value of the first header line that begins with key (ignoring ASCII case),
    /// trimmed of white space; empty when no line matches.
    std::string getHeader(std::string_view key) const;

    /// Removes one level of "From " quoting from line when options ask for it.
    void unbitstuffLine(std::string_view& line, const Options& options) const;

    /// Replaces every run of bytes other than ASCII letters and digits by one "_".
    void sanitize(std::string& text) const;

    /// A base name, without ".eml", at which nothing exists in outputDir: the subject cut to
    /// 27 bytes, or cut to 23 and numbered from 0001, or "no_subject" and the next counter value.
    std::string makeFileName(std::string subject, boost::filesystem::path outputDir,
                             long& noSubjectCounter, TakenNames& takenNames) const;

    /// value in decimal, filled with "0" on the left to at least width digits.
    template <typename Integer>
    std::string toString(const Integer& value, int width) const;

    /// Writes the message to a new file in outputDir, named after its subject, and empties it.
    void save(boost::filesystem::path outputDir, long& noSubjectCounter, TakenNames& takenNames);
    /// Names the message's file and creates it with what the message holds, which it empties.
    void open(const boost::filesystem::path& outputDir, long& noSubjectCounter,
              TakenNames& takenNames);
    /// Appends bytes of the body, unbitstuffed and with their line ends, to the open file.
    void write(const char* data, std::size_t size) { file_.write(data, size); }
    /// Gives the complete file its name, or the next free one if that was taken meanwhile.
    void close(const boost::filesystem::path& outputDir, long& noSubjectCounter,
               TakenNames& takenNames);
    /// Removes the file of a message whose end will never come.
    void abandon() { file_.discard(); }

    LineQueue header;
    LineQueue body;

private:
    void splitLines(LineQueue& pending, const Options& options);
    std::string_view headerValue(std::string_view key) const;
    std::string sanitizedSubject() const;
    /// The path of the next free name for the message's subject.
    boost::filesystem::path nextPath(const boost::filesystem::path& outputDir,
                                     long& noSubjectCounter, TakenNames& takenNames) const;

    MessageFile file_;
    std::string subject_;
    boost::filesystem::path path_;
};
