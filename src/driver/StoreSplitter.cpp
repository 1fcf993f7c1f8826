#include "driver/StoreSplitter.h"

#include <system_error>

#include "mail/FolderTree.h"
#include "platform/Console.h"
#include "platform/Fatal.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"

namespace {
// Mailboxes opened, and their folders made, ahead of the one being split: enough that the
// splitting never waits for a folder, few enough that a failure leaves few of them, empty.
constexpr std::size_t mailboxesAhead = 4;
// Below this, the descriptors left are kept for the writers and the folders of a deep store.
constexpr std::size_t descriptorsForAhead = 32;
}  // namespace

void StoreSplitter::split(Directory& outputDir) {
    // Label folders are made by the splitting itself, in the order of the messages: the
    // store's folders then must be made in their turn too.
    walk([&](const MailStore::Visitor& visitor) { MailStore::walk(options_.inputFile, visitor); },
         outputDir, !options_.labels);
}

void StoreSplitter::split(Archive& archive, Directory& outputDir) {
    // An entry is read where it stands in the archive, before the next one: no look-ahead.
    walk([&](const MailStore::Visitor& visitor) { MailStore::walkArchive(archive, visitor); },
         outputDir, false);
}

void StoreSplitter::walk(const Walker& walker, Directory& outputDir, bool ahead) {
    folders_ = std::make_unique<FolderTree>(outputDir);
    splitter_.progress().setStoreCounts(0, 0);
    splitter_.shareFolders(*folders_);
    try {
        if (!ahead || !walkAhead(walker, outputDir)) walkInTurn(walker, outputDir);
    } catch (const Failure&) {
        // A message of a mailbox before, still with a writer, may have failed first.
        splitter_.finish();
        throw;
    }
    splitter_.finish();
    splitter_.warnOfCopies();
    if (skipped_ == 0) return;
    const std::string summary = std::to_string(skipped_) + (skipped_ == 1 ? " file" : " files") +
                                " skipped, as the warnings above say";
    // Mail that may be lost ends the run with status 1, the summary as its line.
    if (lost_ > 0)
        throw Failure(summary + "; " + std::to_string(lost_) + " of them may hold mail");
    Console::writeError(summary + "\n");
}

void StoreSplitter::walkInTurn(const Walker& walker, Directory& outputDir) {
    walker(visitor(outputDir,
                   [&](StoreStep step) {
                       const bool mailbox = step.mailbox.has_value();
                       take(std::move(step), false);
                       // The next mailbox may be long in opening.
                       if (mailbox) splitter_.hurry();
                   },
                   {}, {}));
}

// False, before any step, when there is no room for a look-ahead: no descriptors to spare, or
// no thread to be had.
bool StoreSplitter::walkAhead(const Walker& walker, Directory& outputDir) {
    if (Process::descriptorsLeft() < descriptorsForAhead) return false;
    std::unique_ptr<StoreLookAhead> ahead;
    try {
        ahead = std::make_unique<StoreLookAhead>(
            [&](StoreLookAhead& self) {
                walker(visitor(
                    outputDir, [&self](StoreStep step) { self.handOn(std::move(step)); },
                    [&self] { self.waitForRoom(); }, [&self] { self.waitForSplitting(); }));
            },
            mailboxesAhead);
    } catch (const std::system_error&) {
        return false;
    }
    StoreStep step;
    while (ahead->next(step)) {
        const bool mailbox = step.mailbox.has_value();
        take(std::move(step), true);
        step = StoreStep();
        if (!mailbox) continue;
        ahead->finished();
        // A mailbox that follows at once takes the writers' attention with its own messages.
        if (!ahead->ready()) splitter_.hurry();
    }
    return true;
}

MailStore::Visitor StoreSplitter::visitor(Directory& outputDir,
                                          const std::function<void(StoreStep)>& handOn,
                                          const std::function<void()>& beforeFolder,
                                          const std::function<void()>& beforeDecoding) {
    MailStore::Visitor visitor;
    visitor.enter = [this](const std::string& key, bool holdsMailbox) {
        folders_->enter(key, holdsMailbox);
    };
    visitor.leave = [this](bool again) { folders_->leave(again); };
    visitor.skip = [handOn](const std::string& warning) {
        StoreStep step;
        step.warning = warning;
        handOn(std::move(step));
    };
    visitor.lose = [handOn](const std::string& warning) {
        StoreStep step;
        step.warning = warning;
        step.lost = true;
        handOn(std::move(step));
    };
    visitor.open = [this, handOn, beforeDecoding](const boost::filesystem::path& path,
                                                  std::string& refusal) {
        try {
            return openMailboxFile(path, splitter_.progress(), refusal, beforeDecoding);
        } catch (const Failure& failure) {
            if (!options_.keepGoing) throw;
            // The mailbox's line takes its turn after the messages of the mailboxes before.
            StoreStep step;
            step.failure = failure.what();
            step.name = FileSystem::nativeText(path);
            handOn(std::move(step));
            refusal.clear();
            return std::optional<Mailbox>();
        }
    };
    visitor.passOver = [&outputDir](const boost::filesystem::path& path) {
        return outputDir.isAt(path);
    };
    visitor.mailbox = [this, handOn, beforeFolder](Mailbox mailbox, const std::string& place) {
        // Opened ahead, the mailbox waits for its folder until it may be handed on at once.
        if (beforeFolder) beforeFolder();
        StoreStep step;
        try {
            step.naming = folders_->currentNaming();
        } catch (const Failure& failure) {
            throw Failure(MailboxSplitter::failurePrefix(mailbox.name) + failure.what());
        }
        step.created = folders_->created();
        step.mailbox = std::move(mailbox);
        step.place = place;
        handOn(std::move(step));
    };
    return visitor;
}

// On the splitting's thread: the tree is the walk's, so the count of folders comes with the
// step where the walk runs ahead.
void StoreSplitter::take(StoreStep step, bool ahead) {
    if (!step.failure.empty()) {
        splitter_.failMailbox(step.name, step.failure);
        return;
    }
    if (!step.mailbox) {
        ++skipped_;
        if (step.lost) ++lost_;
        Console::writeError(step.warning + "\n");
        return;
    }
    splitter_.progress().setLabel(step.place, done_);
    Mailbox& mailbox = *step.mailbox;
    splitter_.splitInto(*mailbox.source, mailbox.name, std::move(step.naming));
    ++done_;
    splitter_.progress().setStoreCounts(done_, ahead ? step.created : folders_->created());
}
