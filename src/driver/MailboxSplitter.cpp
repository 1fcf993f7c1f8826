#include "driver/MailboxSplitter.h"

#include <algorithm>
#include <cstring>

#include "driver/LineReader.h"
#include "platform/Fatal.h"
#include "platform/FileSystem.h"
#include "platform/TextFiles.h"

namespace {

// Large enough that the first piece of a line always shows whether it begins with "From ".
constexpr std::size_t smallestBlockSize = 16;

// The first byte is tested alone first: nearly every line fails there, without a call.
bool isFromLine(std::string_view line) {
    return !line.empty() && line.front() == 'F' && line.starts_with("From ");
}

// The line's bytes in a piece: without the line feed, and without a carriage return before
// it where that belongs to the line end.
std::string_view withoutLineEnd(std::string_view piece, bool complete) {
    if (!complete) return piece;
    piece.remove_suffix(1);
    if (TextFiles::endLinesWithCarriageReturn() && piece.ends_with('\r')) piece.remove_suffix(1);
    return piece;
}

}  // namespace

MailboxSplitter::MailboxSplitter(const Options& options, std::size_t blockSize)
    : options_(options), blockSize_(std::max(blockSize, smallestBlockSize)) {
    // One listing of the directory spares a query for every name tried.
    if (const auto names = FileSystem::entryNames(options.outputDir))
        takenNames_.recordDirectory(*names);
}

void MailboxSplitter::split(InputFile& mailbox) {
    LineReader reader(mailbox, blockSize_);
    std::string_view chunk;
    while (reader.next(chunk)) takeChunk(chunk);
    if (reader.failed()) {
        if (mail_) mail_->abandon();
        fatal("Error while reading " + FileSystem::nativeText(options_.inputFile));
    }
    // Text after the last line feed is a last line as if a line feed followed it.
    if (inLine_) {
        if (line_ == Line::judging) judgeHeldLine(true);
        if (line_ == Line::body) writeLineEnd();
    }
    finishMessage();
}

void MailboxSplitter::takeChunk(std::string_view chunk) {
    while (!chunk.empty()) {
        const void* lineFeed = std::memchr(chunk.data(), '\n', chunk.size());
        const std::size_t size =
            lineFeed
                ? static_cast<std::size_t>(static_cast<const char*>(lineFeed) - chunk.data()) + 1
                : chunk.size();
        takePiece(chunk.substr(0, size), lineFeed != nullptr);
        chunk.remove_prefix(size);
    }
    // The block is read anew after this chunk, so nothing may point into it any more.
    writeRun();
}

void MailboxSplitter::takePiece(std::string_view piece, bool complete) {
    const bool startsLine = !inLine_;
    inLine_ = !complete;
    const std::string_view text = withoutLineEnd(piece, complete);
    if (!startsLine) {
        switch (line_) {
            case Line::separator:
                return;
            case Line::header:
                pending_.extendBack(text);
                return;
            case Line::body:
                addBody(piece, complete);
                return;
            case Line::judging:
                held_.append(piece);
                judgeHeldLine(complete);
                return;
        }
    }
    if (isFromLine(text)) {
        writeRun();
        finishMessage();
        line_ = Line::separator;
    } else if (mail_) {
        line_ = Line::body;
        startBodyLine(piece, complete);
    } else {
        line_ = Line::header;
        pending_.pushBack(text);
        // The header is complete: the message now has its name, and its body goes to the file.
        if (complete && Mail::endsHeader(text)) {
            mail_ = std::make_unique<Mail>(pending_, options_);
            mail_->open(options_.outputDir, noSubjectCounter_, takenNames_);
        }
    }
}

void MailboxSplitter::startBodyLine(std::string_view piece, bool complete) {
    const std::string_view text = withoutLineEnd(piece, complete);
    if (options_.unbitstuff && !text.empty() && text.front() == options_.unbitstuffChar) {
        if (!complete && needsMoreToJudge(text)) {
            writeRun();
            held_.assign(piece);
            line_ = Line::judging;
            return;
        }
        std::string_view unstuffed = text;
        mail_->unbitstuffLine(unstuffed, options_);
        if (unstuffed.size() < text.size()) {
            writeRun();
            piece.remove_prefix(1);
        }
    }
    addBody(piece, complete);
}

void MailboxSplitter::judgeHeldLine(bool complete) {
    const bool lineFeed = complete && held_.back() == '\n';
    const std::string_view text = withoutLineEnd(held_, lineFeed);
    if (!complete && needsMoreToJudge(text)) return;
    std::string_view unstuffed = text;
    mail_->unbitstuffLine(unstuffed, options_);
    const std::size_t dropped = text.size() - unstuffed.size();
    addBody(std::string_view(held_).substr(dropped), lineFeed);
    writeRun();
    held_ = std::string();
    line_ = Line::body;
}

// Whether the start of a line that begins with the stuffing character is too short to tell
// if the pattern follows the run of target bytes.
bool MailboxSplitter::needsMoreToJudge(std::string_view lineStart) const {
    const std::size_t patternStart = lineStart.find_first_not_of(options_.unbitstuffTargets);
    const std::size_t patternSize = options_.trailingSpace ? 5 : 4;
    return patternStart == std::string_view::npos || patternStart + patternSize > lineStart.size();
}

// Body bytes go out as they were read, but for a line feed that the platform's line end must
// replace: one without a carriage return before it where lines end in both.
void MailboxSplitter::addBody(std::string_view piece, bool complete) {
    const std::string_view lineEnd = TextFiles::lineEnd();
    if (!complete || piece.ends_with(lineEnd)) {
        addToRun(piece);
        return;
    }
    addToRun(piece.substr(0, piece.size() - 1));
    writeLineEnd();
}

void MailboxSplitter::writeLineEnd() {
    writeRun();
    mail_->write(TextFiles::lineEnd().data(), TextFiles::lineEnd().size());
}

void MailboxSplitter::addToRun(std::string_view bytes) {
    run_ = run_.empty() ? bytes : std::string_view(run_.data(), run_.size() + bytes.size());
}

void MailboxSplitter::writeRun() {
    if (run_.empty()) return;
    mail_->write(run_.data(), run_.size());
    run_ = {};
}

void MailboxSplitter::finishMessage() {
    if (mail_) {
        mail_->close(options_.outputDir, noSubjectCounter_, takenNames_);
        mail_.reset();
    } else if (!pending_.empty()) {
        Mail(pending_, options_).save(options_.outputDir, noSubjectCounter_, takenNames_);
    }
}
