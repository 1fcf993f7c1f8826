#include "driver/MailboxSplitter.h"

#include "driver/Fatal.h"
#include "driver/LineReader.h"
#include "mail/Mail.h"

namespace {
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
        }
    }
    if (reader.failed()) fatal("Error while reading " + options_.inputFile.string());
    handOn();
}

void MailboxSplitter::handOn() {
    if (pending_.empty()) return;
    Mail mail(pending_, options_);
    mail.save(options_.outputDir, noSubjectCounter_, takenNames_);
}
