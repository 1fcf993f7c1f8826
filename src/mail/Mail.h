#pragma once

#include <string>
#include <string_view>

#include <boost/filesystem/path.hpp>

#include "commandline/Options.h"
#include "mail/LineQueue.h"
#include "mail/MessageFile.h"
#include "mail/TakenNames.h"

/// One message of the mailbox: its header lines, up to and including the first empty line,
/// then its body lines. It writes itself to a file named after its subject.
class Mail {
public:
    /// Takes every line out of pending; body lines are unbitstuffed when options ask for it.
    Mail(LineQueue& pending, const Options& options);

    /// Takes more lines of the same message out of more, as the constructor does.
    void add(LineQueue& more, const Options& options);
    /// Whether the empty line that ends the header has been seen.
    bool headerComplete() const { return !inHeader_; }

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
    /// Writes what the message holds so far, creating its file first if need be, and empties
    /// it; a message too large to hold is written this way while it is read.
    void saveSoFar(const boost::filesystem::path& outputDir, long& noSubjectCounter,
                   TakenNames& takenNames);
    /// Removes the file of a message whose end will never come.
    void abandon();

    LineQueue header;
    LineQueue body;

private:
    void splitLines(LineQueue& pending, const Options& options);
    void createFile(const boost::filesystem::path& outputDir, long& noSubjectCounter,
                    TakenNames& takenNames);

    bool inHeader_ = true;
    MessageFile file_;
};
