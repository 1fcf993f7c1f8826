/*
 * Feeds whole messages through the mail classes inside the test process, and builds the patterns
 * and texts that tests compare output with. A message goes in as header lines up to the end of the
 * header, then as one block for the rest. The file is decided when the header ends and named only
 * after the last byte is written.
 */
#include "support/MailBuilder.h"

#include <stdexcept>

#include "mail/Mail.h"
#include "mail/PendingFile.h"
#include "platform/Fatal.h"
#include "platform/TextFiles.h"

Options thunderbirdOptions() {
    Options options;
    options.unbitstuff = true;
    options.trailingSpace = false;
    options.unbitstuffChar = ' ';
    options.unbitstuffTargets = " >";
    return options;
}

// Only a Failure is turned into text; an exception of another type passes through to the caller.
std::string failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Failure& failure) {
        return failure.what();
    }
    return {};
}

void writeMessage(Naming& naming, const std::string& message) {
    // The naming stays the caller's.
    PendingFile pending(std::shared_ptr<Naming>(std::shared_ptr<Naming>(), &naming), 0, {});
    Mail mail;
    std::size_t lineStart = 0;
    while (lineStart < message.size() && !mail.headerEnded()) {
        const std::size_t lineEnd = message.find('\n', lineStart);
        const std::string_view line(message.data() + lineStart, lineEnd - lineStart);
        mail.readHeader(line, true);
        // The line feed follows the view in message, so one byte more is written than was parsed:
        // "A: b" is read as 4 bytes and written as 5.
        pending.file->write(line.data(), line.size() + 1);
        if (Mail::endsHeader(line)) {
            mail.endHeader();
            pending.decide(mail);
        }
        lineStart = lineEnd + 1;
    }
    pending.file->write(message.data() + lineStart, message.size() - lineStart);
    // A message without an empty line leaves the loop with its header still open, so the decision
    // that must precede name() is made here.
    if (!mail.headerEnded()) {
        mail.endHeader();
        pending.decide(mail);
    }
    pending.name();
}

void writeMessageInto(const boost::filesystem::path& outputDir, const std::string& message) {
    Directory directory;
    if (!directory.open(outputDir)) throw std::runtime_error("cannot open " + outputDir.string());
    Naming naming(directory);
    writeMessage(naming, message);
}

namespace {

std::string escaped(const std::string& text) {
    std::string pattern;
    for (const char character : text) {
        // Characters with a meaning in a regular expression get a backslash, so that "a.b" matches
        // only itself and not "axb".
        if (std::string_view("\\^$.[]|()*+?{}").find(character) != std::string_view::npos)
            pattern += '\\';
        pattern += character;
    }
    return pattern;
}

}  // namespace

std::string onlyLine(const std::string& message) { return "^" + escaped(message) + "\r?\n$"; }

std::string onlyLine(const std::string& start, const std::string& end) {
    return "^" + escaped(start) + ".*" + escaped(end) + "\r?\n$";
}

std::string withLineEnds(const std::string& text) {
    std::string converted;
    for (std::size_t index = 0; index < text.size(); ++index) {
        // Looks back in text, not in converted, so an existing "\r\n" is copied as it is: with
        // "\r\n" as line end, "a\nb\r\n" becomes "a\r\nb\r\n".
        if (text[index] == '\n' && (index == 0 || text[index - 1] != '\r'))
            converted += TextFiles::lineEnd();
        else
            converted += text[index];
    }
    return converted;
}
