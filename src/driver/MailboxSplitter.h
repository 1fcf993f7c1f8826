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
#include "driver/LineReader.h"
#include "mail/AsciiNames.h"
#include "mail/DeletionMark.h"
#include "mail/FileCheck.h"
#include "mail/HeaderRecord.h"
#include "mail/Manifest.h"
#include "mail/FolderTree.h"
#include "mail/GmailLabels.h"
#include "mail/Mail.h"
#include "mail/NameTemplate.h"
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

    /// Fails with a line when MAILCLEAVE_WRITERS is set to no count of writers, or the name
    /// template cannot be read.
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
    /// Wakes a writer for the messages that wait, where none is awake: the next mailbox may be
    /// long in coming.
    void hurry() { files_.hurry(); }
    /// The folders below the output directory where --labels makes the folders of Gmail
    /// labels, shared by every mailbox of the run; stays the caller's.
    void shareFolders(FolderTree& folders) { folders_ = &folders; }
    /// What a failure to write a message of the mailbox called name begins with, in a run of
    /// many mailboxes.
    static std::string failurePrefix(const std::string& name);
    /// Waits until every message handed to the writers has its name; fails with the failure
    /// of the first message that failed.
    void finish();
    /// Writes a row for every message into manifest from now on.
    void keepManifest(std::shared_ptr<Manifest> manifest) { manifest_ = std::move(manifest); }
    /// Whether a message or mailbox failed in a run that keeps going: the run ends with
    /// status 1.
    bool failedAny() const { return progress_.snapshot().failures > 0; }
    /// Says once, when some label folders got copies for want of hard links.
    void warnOfCopies();
    /// Whether a mailbox's source warned of bytes it passed over: data that may be lost, so
    /// the run ends with status 1.
    bool passedOverBytes() const { return passedOverBytes_; }
    /// In a run that keeps going, reports that the mailbox name failed as a whole with line,
    /// in its turn after the messages before, and gives it a row in the manifest; a failure
    /// of that row's turn begins with prefix, by default the mailbox's.
    void failMailbox(const std::string& name, const std::string& line,
                     std::shared_ptr<const std::string> prefix = nullptr);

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
    /// With --keep-going, drops the message whose file failed alone, reported by line, and
    /// the rest of it as it comes.
    void failMessage(const std::string& line);
    /// Warns, once a run, of a path longer than Windows programs open.
    void warnOfLongPath();
    /// With --labels, sends the message to the folders of its labels, as far as its header has
    /// given them.
    void decideFolders();
    /// Finishes the message read so far, if there is one.
    void finishMessage();
    /// The manifest's row of the message being read, as far as the reading knows it.
    std::unique_ptr<ManifestRow> rowOfMessage();

    const Options& options_;
    const std::size_t blockSize_;
    // Made for the first mailbox, its blocks kept for the next: one of each for the run.
    std::optional<LineReader> reader_;
    // The template that names the files, if the run has one.
    std::optional<NameTemplate> nameTemplate_;
    // The transliteration of names into ASCII, if the run asks for it.
    std::optional<AsciiNames> ascii_;
    ProgressCounters progress_;
    // What the run knows of its files, where it checks them by their bytes; else none.
    const std::shared_ptr<FileCheck> check_;
    // The run's manifest, where it keeps one.
    std::shared_ptr<Manifest> manifest_;
    // The mailbox's bytes taken so far, where the last separator line began, and the number of
    // the message being read, from 1.
    std::uint64_t taken_ = 0;
    std::uint64_t separatorOffset_ = 0;
    std::uint64_t messagesBegun_ = 0;
    /// The mailbox being read: how its messages are named, what messages call it, and what a
    /// failure to write one of its messages begins with.
    struct Current {
        std::shared_ptr<Naming> naming;
        std::string name;
        std::shared_ptr<const std::string> failurePrefix;
        // How many messages of it have begun.
        long messages = 0;
        // The UTF-16 units left below its directory for the paths that programs open.
        std::size_t pathRoom = 0;
    };
    Current mailbox_;
    FileHandOver files_;
    bool passedOverBytes_ = false;
    // Whether the run warned of a path longer than programs open.
    bool warnedOfLongPath_ = false;
    // The byte that ends the mailbox's lines, and what the files end them with.
    char lineEndRead_ = '\n';
    std::string_view lineEnd_ = TextFiles::lineEnd();
    // Whether the files end lines in a carriage return and a line feed, asked once.
    const bool filesEndInCarriageReturn_ = TextFiles::endLinesWithCarriageReturn();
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
        // What the manifest's row takes of the header, where the run keeps one.
        HeaderRecord header;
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
