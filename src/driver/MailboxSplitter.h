#pragma once

#include <memory>

#include "commandline/Options.h"
#include "mail/LineQueue.h"
#include "mail/Mail.h"
#include "mail/TakenNames.h"

/// Cuts a mailbox into messages at the lines that begin with "From " and saves each message
/// as soon as it is complete, so that only one message is held in memory. A message too
/// large to hold is written while it is read, once its header is complete.
class MailboxSplitter {
public:
    explicit MailboxSplitter(const Options& options);

    /// Splits the whole mailbox read from the open file descriptor; ends the process with
    /// "Error while reading " when a read fails.
    void split(int mailbox);

private:
    void handOn();
    void writeAhead();
    /// Moves the pending lines into the message being built.
    void takePending();

    const Options& options_;
    LineQueue pending_;
    // The message being written while it is read, if any.
    std::unique_ptr<Mail> mail_;
    long noSubjectCounter_ = 1;
    TakenNames takenNames_;
};
