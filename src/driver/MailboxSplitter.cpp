#include "driver/MailboxSplitter.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "driver/LineReader.h"
#include "mail/MessageDate.h"
#include "mail/Naming.h"
#include "platform/Console.h"
#include "platform/Fatal.h"
#include "platform/FileSystem.h"
#include "platform/ShownName.h"
#include "platform/TextFiles.h"

namespace {

// Large enough that the first piece of a line always shows whether it begins with "From ".
constexpr std::size_t smallestBlockSize = 16;

// The first byte is tested alone first: nearly every line fails there, without a call.
bool isFromLine(std::string_view line) {
    return !line.empty() && line.front() == 'F' && line.starts_with("From ");
}

}  // namespace

MailboxSplitter::MailboxSplitter(const Options& options, std::size_t blockSize)
    : options_(options), blockSize_(std::max(blockSize, smallestBlockSize)), judge_(options) {}

void MailboxSplitter::split(Source& mailbox, const std::string& name, Directory& outputDir) {
    if (options_.labels) {
        // The label folders and the output directory's own files share one record of names.
        ownFolders_ = std::make_unique<FolderTree>(outputDir);
        folders_ = ownFolders_.get();
        splitMailbox(mailbox, name, folders_->currentNaming(), {});
    } else {
        splitMailbox(mailbox, name, std::make_shared<Naming>(outputDir), {});
    }
    finish();
    warnOfCopies();
}

void MailboxSplitter::warnOfCopies() {
    if (!copied_ || copiesWarned_) return;
    copiesWarned_ = true;
    Console::writeError(ShownName::of(FileSystem::nativeText(options_.outputDir)) +
                        ": no hard links here: a message with several labels was copied into "
                        "each of its folders\n");
}

void MailboxSplitter::splitInto(Source& mailbox, const std::string& name,
                                std::shared_ptr<Naming> naming) {
    splitMailbox(mailbox, name, std::move(naming), failurePrefix(name));
}

std::string MailboxSplitter::failurePrefix(const std::string& name) {
    return "Error while splitting " + ShownName::of(name) + ": ";
}

void MailboxSplitter::splitMailbox(Source& mailbox, const std::string& name,
                                   std::shared_ptr<Naming> naming, std::string failurePrefix) {
    mailbox_.naming = std::move(naming);
    mailbox_.name = name;
    mailbox_.failurePrefix = std::make_shared<const std::string>(std::move(failurePrefix));
    lineEndRead_ = '\n';
    lineEnd_ = TextFiles::lineEnd();
    line_ = Line::header;
    inLine_ = false;
    skipping_ = false;
    // A separator that ended the mailbox before dates no message of this one.
    separatorDate_.reset();
    bool readAll = false;
    try {
        readAll = read(mailbox);
    } catch (const Failure& failure) {
        // A message handed over before failed first: that is the run's failure.
        finish();
        throw Failure(*mailbox_.failurePrefix + failure.what());
    } catch (const std::bad_alloc&) {
        finish();
        throw Failure(MailboxSplitter::failurePrefix(mailbox_.name) + WriterPool::outOfMemory);
    }
    if (!readAll) {
        finish();
        throw Failure("Error while reading " + ShownName::of(mailbox_.name) + ": " +
                      mailbox.errorText());
    }
    mailbox_.naming.reset();
}

// The failure of a message that one of the writers wrote ends the run.
void MailboxSplitter::finish() {
    try {
        files_.finish();
    } catch (const Failure& failure) {
        // A writer knows no mailbox: the one being read is named.
        if (std::string_view(failure.what()) == WriterPool::outOfMemory)
            throw Failure(failurePrefix(mailbox_.name) + failure.what());
        throw;
    }
}

bool MailboxSplitter::read(Source& mailbox) {
    LineReader reader(mailbox, blockSize_);
    std::string_view chunk;
    while (reader.next(chunk)) {
        // Where files end lines in a line feed, a mailbox's own line end is kept.
        lineEndRead_ = reader.lineEnd();
        if (!TextFiles::endLinesWithCarriageReturn()) lineEnd_ = {&lineEndRead_, 1};
        takeChunk(chunk);
        // Reading on may wait, for a pipe as long as its writer likes.
        files_.hurry();
    }
    if (reader.failed()) {
        message_.reset();
        return false;
    }
    const std::string warning = mailbox.warning();
    if (!warning.empty()) {
        Console::writeError(ShownName::of(mailbox_.name) + ": " + warning + "\n");
        passedOverBytes_ = true;
    }
    // Text after the last line end is a last line as if a line end followed it.
    if (inLine_) {
        if (line_ == Line::judging) endJudging();
        if (line_ == Line::body || line_ == Line::header) writeLineEnd();
    }
    finishMessage();
    // The next mailbox may be long in opening.
    files_.hurry();
    return true;
}

// The line's bytes in a piece: without its line end, and without a carriage return before a
// line feed where that belongs to the line end.
std::string_view MailboxSplitter::withoutLineEnd(std::string_view piece, bool complete) const {
    if (!complete) return piece;
    piece.remove_suffix(1);
    if (lineEndRead_ == '\n' && TextFiles::endLinesWithCarriageReturn() && piece.ends_with('\r'))
        piece.remove_suffix(1);
    return piece;
}

void MailboxSplitter::takeChunk(std::string_view chunk) {
    while (!chunk.empty()) {
        const void* lineEnd = std::memchr(chunk.data(), lineEndRead_, chunk.size());
        const std::size_t size =
            lineEnd ? static_cast<std::size_t>(static_cast<const char*>(lineEnd) - chunk.data()) + 1
                    : chunk.size();
        takePiece(chunk.substr(0, size), lineEnd != nullptr);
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
                readHeader(text, false);
                addBytes(piece, complete);
                return;
            case Line::body:
                addBytes(piece, complete);
                return;
            case Line::judging:
                judgeOn(piece, complete);
                return;
        }
    }
    if (isFromLine(text)) {
        writeRun();
        finishMessage();
        skipping_ = false;
        line_ = Line::separator;
        // The fallback of the next message's date, as far as this piece of the line shows it.
        if (options_.datePrefix || options_.messageTimes)
            separatorDate_ = MessageDate::ofSeparator(text);
        return;
    }
    if (skipping_) {
        // The rest of a message left out goes nowhere, as a separator line does.
        line_ = Line::separator;
        return;
    }
    if (!message_) startMessage();
    if (message_->mail.headerEnded()) {
        line_ = Line::body;
        startBodyLine(piece, complete);
        return;
    }
    line_ = Line::header;
    readHeader(text, true);
    addBytes(piece, complete);
    if (complete && Mail::endsHeader(text)) {
        writeRun();
        // Decided before the message has a name, so that it takes none.
        if (isLeftOut()) {
            leaveOut();
            return;
        }
        endHeader();
    }
}

void MailboxSplitter::readHeader(std::string_view text, bool startsLine) {
    message_->mail.readHeader(text, startsLine);
    if (options_.skipDeleted) message_->deletion.readHeader(text, startsLine);
    if (options_.labels || !options_.skipLabels.empty())
        message_->labels.readHeader(text, startsLine);
}

bool MailboxSplitter::isLeftOut() const {
    return (options_.skipDeleted && message_->deletion.deleted()) ||
           message_->labels.carriesAny(options_.skipLabels);
}

void MailboxSplitter::endHeader() {
    if (message_->folderUndecided) decideFolders();
    message_->mail.endHeader();
    message_->file.decide(message_->mail);
}

void MailboxSplitter::write(const char* data, std::size_t size) {
    Message& message = *message_;
    // A header that will not end waits in memory only so long: its labels are those it gave.
    if (message.folderUndecided && (message.undecidedBytes += size) > WriterPool::share)
        decideFolders();
    message.file.file->write(data, size);
}

// The first folder in Gmail's order gets the file, the others links to it; a message without
// a folder label goes where it would go without --labels.
void MailboxSplitter::decideFolders() {
    Message& message = *message_;
    message.folderUndecided = false;
    const std::vector<std::string> folders = GmailLabels::folders(message.labels.labels());
    if (folders.empty()) {
        message.file.decideFolder(mailbox_.naming);
        return;
    }
    message.file.decideFolder(folders_->pinnedNaming(GmailLabels::folderPath(folders.front())));
    for (std::size_t index = 1; index < folders.size(); ++index)
        message.file.links.add(folders_->pinnedNaming(GmailLabels::folderPath(folders[index])));
    message.file.copied = &copied_;
}

void MailboxSplitter::leaveOut() {
    if (options_.skipDeleted && message_->deletion.deleted())
        progress_.addDeleted();
    else
        progress_.addLeftOutForLabels();
    message_.reset();
    skipping_ = true;
}

void MailboxSplitter::startBodyLine(std::string_view piece, bool complete) {
    const std::string_view text = withoutLineEnd(piece, complete);
    if (options_.unbitstuff && !text.empty() && text.front() == options_.unbitstuffChar) {
        judge_.begin();
        judge_.take(text);
        if (!complete && !judge_.decided()) {
            // The rest of the line decides: its start waits in the judge.
            writeRun();
            line_ = Line::judging;
            return;
        }
        if (judge_.quoted()) {
            writeRun();
            piece.remove_prefix(1);
        }
    }
    addBytes(piece, complete);
}

void MailboxSplitter::judgeOn(std::string_view piece, bool complete) {
    const std::size_t taken = judge_.take(withoutLineEnd(piece, complete));
    if (!complete && !judge_.decided()) return;
    endJudging();
    addBytes(piece.substr(taken), complete);
}

void MailboxSplitter::endJudging() {
    judge_.writeStart([this](const char* data, std::size_t size) { write(data, size); });
    line_ = Line::body;
}

// Bytes go out as they were read, but for a line end that the files' line end must replace: a
// line feed without a carriage return before it where lines end in both, or a carriage return
// that ends a line there.
void MailboxSplitter::addBytes(std::string_view piece, bool complete) {
    if (!complete || piece.ends_with(lineEnd_)) {
        addToRun(piece);
        return;
    }
    addToRun(piece.substr(0, piece.size() - 1));
    writeLineEnd();
}

void MailboxSplitter::writeLineEnd() {
    writeRun();
    write(lineEnd_.data(), lineEnd_.size());
}

void MailboxSplitter::addToRun(std::string_view bytes) {
    run_ = run_.empty() ? bytes : std::string_view(run_.data(), run_.size() + bytes.size());
}

void MailboxSplitter::writeRun() {
    if (run_.empty()) return;
    write(run_.data(), run_.size());
    run_ = {};
}

void MailboxSplitter::startMessage() {
    message_ = std::make_unique<Message>();
    message_->mail.follow(options_, separatorDate_);
    message_->folderUndecided = options_.labels;
    message_->file = files_.start(mailbox_.naming, options_.labels);
    separatorDate_.reset();
}

// With writers, a message held whole goes to one of them, and a larger one, written here, joins
// the same line to be named in its turn. Once a message has failed, reading stops.
void MailboxSplitter::finishMessage() {
    if (!message_) return;
    if (!message_->mail.headerEnded() && isLeftOut()) {
        leaveOut();
        return;
    }
    if (!message_->mail.headerEnded()) endHeader();
    files_.commit(std::move(message_->file), mailbox_.failurePrefix);
    message_.reset();
    progress_.addMessage();
}
