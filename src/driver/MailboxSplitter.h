#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Options.h"
#include "core/ProgressCounters.h"
#include "core/Source.h"
#include "driver/FileHandOver.h"
#include "mail/DeletionMark.h"
#include "mail/FolderTree.h"
#include "mail/GmailLabels.h"
#include "mail/Mail.h"
#include "mail/Naming.h"
#include "mail/PendingFile.h"
#include "mail/QuotingJudge.h"
#include "platform/Directory.h"
#include "platform/TextFiles.h"

/// Cuts a mailbox into messages at its "From " lines and writes each byte on as it is read, so
/// memory stays flat whatever the messages and lines; each name is decided at its header's end.
class MailboxSplitter {
public:
    /// The size of the read block for a real run.
    static constexpr std::size_t defaultBlockSize = 1024 * 1024;

    /// Fails with a line when MAILCLEAVE_WRITERS is set to no count of writers.
    explicit MailboxSplitter(const Options& options, std::size_t blockSize = defaultBlockSize);

    /// Splits the whole mailbox, which messages call name, into the output directory and
    /// waits for the writers; fails with "Error while reading " when a read fails.
    void split(Source& mailbox, const std::string& name, Directory& outputDir);
    /// How far the split has come: bytes read, messages written; read from any thread, and
    /// labelled by whoever splits several mailboxes.
    ProgressCounters& progress() { return progress_; }
    const ProgressCounters& progress() const { return progress_; }
    /// Splits the whole mailbox, which messages call name, into naming's directory, and warns
    /// of what the source noticed; its last messages may still be on their way to the
    /// writers, which later mailboxes share. The mailbox is one of many: a failure to write
    /// its messages begins with failurePrefix(name), to tell which.
    void splitInto(Source& mailbox, const std::string& name, std::shared_ptr<Naming> naming);
    /// The folders below the output directory where --labels makes the folders of Gmail
    /// labels, shared by every mailbox of the run; stays the caller's.
    void shareFolders(FolderTree& folders) { folders_ = &folders; }
    /// What a failure to write a message of the mailbox called name begins with, in a run of
    /// many mailboxes.
    static std::string failurePrefix(const std::string& name);
    /// Waits until every message handed to the writers has its name; fails with the failure
    /// of the first message that failed.
    void finish();
    /// Says once, when some label folders got copies for want of hard links.
    void warnOfCopies();
    /// Whether a mailbox's source warned of bytes it passed over: data that may be lost, so
    /// the run ends with status 1.
    bool passedOverBytes() const { return passedOverBytes_; }

private:
    /// What the line being read is, decided at its first bytes.
    enum class Line { separator, header, body, judging };

    void splitMailbox(Source& mailbox, const std::string& name, std::shared_ptr<Naming> naming,
                      std::string failurePrefix);
    /// False when a read failed.
    bool read(Source& mailbox);
    void startMessage();
    void takeChunk(std::string_view chunk);
    std::string_view withoutLineEnd(std::string_view piece, bool complete) const;
    /// A piece of a line: the whole line with its line feed when complete, else a part of it.
    void takePiece(std::string_view piece, bool complete);
    void startBodyLine(std::string_view piece, bool complete);
    void judgeOn(std::string_view piece, bool complete);
    void endJudging();
    void readHeader(std::string_view text, bool startsLine);
    /// Whether the message is to be left out, as deleted or for its labels, by what its
    /// header said so far.
    bool isLeftOut() const;
    /// The header is complete: the message's name is decided.
    void endHeader();
    /// Drops the message being read, and the rest of it as it comes.
    void leaveOut();
    void addBytes(std::string_view piece, bool complete);
    void writeLineEnd();
    void addToRun(std::string_view bytes);
    void writeRun();
    void write(const char* data, std::size_t size);
    /// With --labels, sends the message to the folders of its labels, as far as its header has
    /// given them.
    void decideFolders();
    /// Finishes the message read so far, if there is one.
    void finishMessage();

    const Options& options_;
    const std::size_t blockSize_;
    ProgressCounters progress_;
    /// The mailbox being read: how its messages are named, what messages call it, and what a
    /// failure to write one of its messages begins with.
    struct Current {
        std::shared_ptr<Naming> naming;
        std::string name;
        std::shared_ptr<const std::string> failurePrefix;
    };
    Current mailbox_;
    FileHandOver files_;
    bool passedOverBytes_ = false;
    // The byte that ends the mailbox's lines, and what the files end them with.
    char lineEndRead_ = '\n';
    std::string_view lineEnd_ = TextFiles::lineEnd();
    /// The message being read: what it is, whether it is marked deleted, its Gmail labels,
    /// and its file.
    struct Message {
        Mail mail;
        DeletionMark deletion;
        GmailLabels labels;
        PendingFile file;
        // With --labels, whether its folder is still to be decided, and how many bytes wait.
        bool folderUndecided = false;
        std::size_t undecidedBytes = 0;
    };
    std::unique_ptr<Message> message_;
    // With --labels: the folders of the run, the run's own where no caller shares its own;
    // whether a label folder got a copy, and whether that was said.
    FolderTree* folders_ = nullptr;
    std::unique_ptr<FolderTree> ownFolders_;
    std::atomic<bool> copied_ = false;
    bool copiesWarned_ = false;
    // Whether the lines up to the next separator belong to a message left out.
    bool skipping_ = false;
    // The date of the separator line before the next message.
    std::optional<std::int64_t> separatorDate_;
    // Body bytes of the current chunk, read and not yet written.
    std::string_view run_;
    // The start of a body line too long to tell yet whether it is quoted.
    QuotingJudge judge_;
    Line line_ = Line::header;
    bool inLine_ = false;
};
