#include "driver/MailboxSplitter.h"

#include "driver/Fatal.h"
#include "driver/LineReader.h"

namespace {

// Past this many gathered bytes a message is written while it is read, so that a huge
// message neither fills the memory nor is faulted into it page by page.
constexpr std::size_t writeAheadBytes = 1024 * 1024;

// The first byte is tested alone first: nearly every line fails there, without a call.
bool isSeparator(std::string_view line) {
    return !line.empty() && line.front() == 'F' && line.starts_with("From ");
}

}  // namespace

MailboxSplitter::MailboxSplitter(const Options& options) : options_(options) {}

void MailboxSplitter::split(int mailbox) {
    LineReader reader(mailbox);
    std::string_view line;
    while (reader.nextLine(line)) {
        if (isSeparator(line)) {
            handOn();
        } else {
            pending_.pushBack(line);
            if (pending_.byteSize() >= writeAheadBytes) writeAhead();
        }
    }
    if (reader.failed()) {
        if (mail_) mail_->abandon();
        fatal("Error while reading " + options_.inputFile.string());
    }
    handOn();
}

void MailboxSplitter::handOn() {
    if (!mail_ && pending_.empty()) return;
    takePending();
    mail_->save(options_.outputDir, noSubjectCounter_, takenNames_);
    mail_.reset();
}

void MailboxSplitter::writeAhead() {
    takePending();
    // The file is named after the subject, so nothing is written before the header is whole.
    if (mail_->headerComplete())
        mail_->saveSoFar(options_.outputDir, noSubjectCounter_, takenNames_);
}

void MailboxSplitter::takePending() {
    if (mail_) {
        mail_->add(pending_, options_);
    } else {
        mail_ = std::make_unique<Mail>(pending_, options_);
    }
}
