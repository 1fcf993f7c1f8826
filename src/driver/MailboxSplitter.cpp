#include "driver/MailboxSplitter.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "mail/Graphemes.h"
#include "mail/MessageDate.h"
#include "mail/Naming.h"
#include "platform/Console.h"
#include "platform/Fatal.h"
#include "platform/FileSystem.h"
#include "platform/ShownName.h"
#include "platform/TextFiles.h"

namespace {

// The longest path that Explorer and most Windows programs open.
constexpr std::size_t longestOpenedPath = 259;

// Large enough that the first piece of a line always shows whether it begins with "From ".
constexpr std::size_t smallestBlockSize = 16;

// The first byte is tested alone first: nearly every line fails there, without a call.
bool isFromLine(std::string_view line) {
    return !line.empty() && line.front() == 'F' && line.starts_with("From ");
}

// Labels joined as the field writes them: by commas, one that holds a comma or a quote quoted.
std::string labelList(const std::vector<std::string>& labels) {
    std::string list;
    for (const std::string& label : labels) {
        if (!list.empty()) list += ',';
        if (label.find_first_of(",\"") == std::string::npos) {
            list += label;
            continue;
        }
        list += '"';
        for (const char c : label) {
            if (c == '"' || c == '\\') list += '\\';
            list += c;
        }
        list += '"';
    }
    return list;
}

}  // namespace

MailboxSplitter::MailboxSplitter(const Options& options, std::size_t blockSize)
    : options_(options),
      blockSize_(std::max(blockSize, smallestBlockSize)),
      check_(options.update || options.skipDuplicates
                 ? std::make_shared<FileCheck>(options.update, options.skipDuplicates, progress_)
                 : nullptr),
      files_(progress_),
      judge_(options) {
    if (options.asciiNames) ascii_.emplace();
    if (options.nameTemplate.empty()) return;
    std::string error;
    nameTemplate_ = NameTemplate::parse(options.nameTemplate, &error);
    if (!nameTemplate_) throw Failure(error);
}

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
    mailbox_.messages = 0;
    // Windows programs open paths of 259 characters; names that a person shapes keep to that.
    mailbox_.pathRoom = 0;
    if (FileSystem::usesWindowsPathRules() &&
        (nameTemplate_ || options_.subjectLength > 0 || options_.recursive)) {
        const std::size_t directory = Graphemes::utf16Length(
                                          FileSystem::nativeText(mailbox_.naming->directory().path())) +
                                      1;
        mailbox_.pathRoom = longestOpenedPath - std::min(longestOpenedPath - 1, directory);
    }
    mailbox_.failurePrefix = std::make_shared<const std::string>(std::move(failurePrefix));
    lineEndRead_ = '\n';
    lineEnd_ = TextFiles::lineEnd();
    line_ = Line::header;
    inLine_ = false;
    skipping_ = false;
    taken_ = 0;
    separatorOffset_ = 0;
    messagesBegun_ = 0;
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
        const std::string line =
            "Error while reading " + ShownName::of(mailbox_.name) + ": " + mailbox.errorText();
        if (!options_.keepGoing) {
            finish();
            throw Failure(line);
        }
        // The messages read before stay.
        failMailbox(mailbox_.name, line, mailbox_.failurePrefix);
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
    if (reader_)
        reader_->restart(mailbox);
    else
        reader_.emplace(mailbox, blockSize_);
    LineReader& reader = *reader_;
    std::string_view chunk;
    while (reader.next(chunk)) {
        // Where files end lines in a line feed, a mailbox's own line end is kept.
        lineEndRead_ = reader.lineEnd();
        if (!filesEndInCarriageReturn_) lineEnd_ = {&lineEndRead_, 1};
        takeChunk(chunk);
        // Reading on may wait, for a pipe as long as its writer likes: the rows of the
        // messages named so far are not kept waiting with it. A mailbox read whole already
        // waits for nothing, and needs no writer woken.
        if (!reader.readAll()) files_.hurry();
        if (manifest_) manifest_->flush();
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
    // Whoever splits several mailboxes wakes the writers when the next one is long in coming.
    finishMessage();
    return true;
}

// The line's bytes in a piece: without its line end, and without a carriage return before a
// line feed where that belongs to the line end.
std::string_view MailboxSplitter::withoutLineEnd(std::string_view piece, bool complete) const {
    if (!complete) return piece;
    piece.remove_suffix(1);
    if (lineEndRead_ == '\n' && filesEndInCarriageReturn_ && piece.ends_with('\r'))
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
    const std::uint64_t at = taken_;
    taken_ += piece.size();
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
        separatorOffset_ = at;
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
        // A file that failed alone, in a run that keeps going, dropped the message.
        if (!message_) return;
        // Decided before the message has a name, so that it takes none.
        if (isLeftOut()) {
            leaveOut();
            return;
        }
        endHeader();
    }
}

void MailboxSplitter::warnOfLongPath() {
    if (mailbox_.pathRoom == 0 || warnedOfLongPath_) return;
    const std::string path = FileSystem::nativeText(message_->file.path);
    if (Graphemes::utf16Length(path) <= longestOpenedPath) return;
    warnedOfLongPath_ = true;
    Console::writeError(ShownName::of(path) +
                        ": longer than the 259 characters that many Windows programs open, as "
                        "are perhaps later paths of this run\n");
}

void MailboxSplitter::readHeader(std::string_view text, bool startsLine) {
    message_->mail.readHeader(text, startsLine);
    if (options_.skipDeleted) message_->deletion.readHeader(text, startsLine);
    if (manifest_) message_->header.readHeader(text, startsLine);
    if (options_.labels || !options_.skipLabels.empty() || manifest_)
        message_->labels.readHeader(text, startsLine);
}

bool MailboxSplitter::isLeftOut() const {
    return (options_.skipDeleted && message_->deletion.deleted()) ||
           message_->labels.carriesAny(options_.skipLabels);
}

void MailboxSplitter::endHeader() {
    if (message_->folderUndecided) decideFolders();
    message_->mail.endHeader();
    try {
        message_->file.decide(message_->mail);
    } catch (const MessageFailure& failure) {
        if (!options_.keepGoing) throw;
        failMessage(failure.what());
        return;
    }
    warnOfLongPath();
}

// The first folder in Gmail's order gets the file, the others links to it; a message without
// a folder label goes where it would go without --labels.
void MailboxSplitter::decideFolders() {
    Message& message = *message_;
    message.folderUndecided = false;
    // A template's folders go below the label's, or below the mailbox's directory.
    const std::vector<std::string> below = message.mail.templateFolders();
    // Labels are read for --skip-labels and the manifest too; only --labels makes folders.
    const std::vector<std::string> folders =
        options_.labels ? GmailLabels::folders(message.labels.labels())
                        : std::vector<std::string>();
    if (folders.empty()) {
        message.file.decideFolder(Naming::below(mailbox_.naming, below));
        return;
    }
    message.file.decideFolder(Naming::below(
        folders_->pinnedNaming(GmailLabels::folderPath(folders.front())), below));
    for (std::size_t index = 1; index < folders.size(); ++index)
        message.file.links.add(Naming::below(
            folders_->pinnedNaming(GmailLabels::folderPath(folders[index])), below));
    message.file.copied = &copied_;
}

void MailboxSplitter::leaveOut() {
    const bool deleted = options_.skipDeleted && message_->deletion.deleted();
    if (deleted)
        progress_.addDeleted();
    else
        progress_.addLeftOutForLabels();
    // Its row takes its turn among the files of the messages before it.
    if (manifest_) {
        std::unique_ptr<ManifestRow> row = rowOfMessage();
        row->status = deleted ? "deleted" : "skipped label";
        files_.commit(PendingFile(manifest_, std::move(row)), mailbox_.failurePrefix);
    }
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
    // Nearly always the line end is one byte, compared without a call; a complete piece holds
    // its line end, so it is never empty.
    if (!complete || (lineEnd_.size() == 1 ? piece.back() == lineEnd_.front()
                                           : piece.ends_with(lineEnd_))) {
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
    const NameTemplate* const nameTemplate = nameTemplate_ ? &*nameTemplate_ : nullptr;
    message_->mail.follow(options_, separatorDate_);
    message_->mail.nameBy(nameTemplate, ascii_ ? &*ascii_ : nullptr,
                          {mailbox_.name, ++mailbox_.messages, mailbox_.pathRoom});
    message_->folderUndecided =
        options_.labels || (nameTemplate && nameTemplate->makesFolders());
    message_->file = files_.start(mailbox_.naming, message_->folderUndecided, check_, manifest_);
    message_->file.keepGoing = options_.keepGoing;
    message_->file.counters = &progress_;
    ++messagesBegun_;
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
    if (!message_->mail.headerEnded()) {
        endHeader();
        // A file that failed alone, in a run that keeps going, dropped the message.
        if (!message_) return;
    }
    if (manifest_) message_->file.row = rowOfMessage();
    files_.commit(std::move(message_->file), mailbox_.failurePrefix);
    message_.reset();
    // A checked file, or one that may fail alone, is counted once it is settled.
    if (!check_ && !options_.keepGoing) progress_.addMessage();
}

std::unique_ptr<ManifestRow> MailboxSplitter::rowOfMessage() {
    auto row = std::make_unique<ManifestRow>();
    row->mailbox = mailbox_.name;
    row->number = messagesBegun_;
    row->offset = separatorOffset_;
    message_->header.end();
    row->header = std::move(message_->header);
    row->labels = labelList(message_->labels.labels());
    return row;
}

void MailboxSplitter::write(const char* data, std::size_t size) {
    if (!message_) return;
    Message& message = *message_;
    try {
        // A header that will not end waits in memory only so long: its labels are those it gave.
        if (message.folderUndecided && (message.undecidedBytes += size) > WriterPool::share)
            decideFolders();
        message.file.file->write(data, size);
    } catch (const MessageFailure& failure) {
        if (!options_.keepGoing) throw;
        failMessage(failure.what());
    }
}

void MailboxSplitter::failMailbox(const std::string& name, const std::string& line,
                                  std::shared_ptr<const std::string> prefix) {
    std::unique_ptr<ManifestRow> row;
    if (manifest_) {
        row = std::make_unique<ManifestRow>();
        row->mailbox = name;
    }
    // The messages before may still be on their way: the line and row wait for their turn.
    if (!prefix) prefix = std::make_shared<const std::string>(failurePrefix(name));
    files_.commit(PendingFile::failed(line, manifest_, std::move(row)), prefix);
}

void MailboxSplitter::failMessage(const std::string& line) {
    std::unique_ptr<ManifestRow> row;
    if (manifest_) row = rowOfMessage();
    message_.reset();
    skipping_ = true;
    line_ = Line::separator;
    run_ = {};
    // The messages before may still be on their way: the line and row wait for their turn.
    files_.commit(PendingFile::failed(line, manifest_, std::move(row)), mailbox_.failurePrefix);
}
