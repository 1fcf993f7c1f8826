#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "commandline/Options.h"
#include "mail/LineQueue.h"
#include "mail/Mail.h"
#include "mail/TakenNames.h"
#include "platform/InputFile.h"

/// Cuts a mailbox into messages at the lines that begin with "From " and writes each one out
/// as it is read. Only a message's header is held: once its empty line has come, the message
/// has what its file is named after, so the file is created and the body goes straight into
/// it, in runs of whole lines taken from the read block. Memory thus follows the largest
/// header, never the size of a body or the length of a line.
class MailboxSplitter {
public:
    /// The size of the read block for a real run.
    static constexpr std::size_t defaultBlockSize = 1024 * 1024;

    explicit MailboxSplitter(const Options& options, std::size_t blockSize = defaultBlockSize);

    /// Splits the whole mailbox; ends the process with "Error while reading " when a read fails.
    void split(InputFile& mailbox);

private:
    /// What the line being read is, decided at its first bytes.
    enum class Line { separator, header, body, judging };

    void takeChunk(std::string_view chunk);
    /// A piece of a line: the whole line with its line feed when complete, else a part of it.
    void takePiece(std::string_view piece, bool complete);
    void startBodyLine(std::string_view piece, bool complete);
    void judgeHeldLine(bool complete);
    bool needsMoreToJudge(std::string_view lineStart) const;
    void addBody(std::string_view piece, bool complete);
    void writeLineEnd();
    void addToRun(std::string_view bytes);
    void writeRun();
    /// Finishes the message read so far, if there is one.
    void finishMessage();

    const Options& options_;
    const std::size_t blockSize_;
    // The header lines of the message being read, until its header is complete.
    LineQueue pending_;
    // The message whose body is being written, once its header is complete.
    std::unique_ptr<Mail> mail_;
    // Body bytes of the current chunk, read and not yet written.
    std::string_view run_;
    // The start of a body line too long to tell yet whether it is stuffed.
    std::string held_;
    Line line_ = Line::header;
    bool inLine_ = false;
    long noSubjectCounter_ = 1;
    TakenNames takenNames_;
};
