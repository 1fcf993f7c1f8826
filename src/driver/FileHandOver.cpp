#include "driver/FileHandOver.h"

#include "platform/Console.h"
#include "platform/Fatal.h"
#include "platform/OutputFile.h"

PendingFile FileHandOver::start(std::shared_ptr<Naming> naming, bool folderLater,
                                std::shared_ptr<FileCheck> check,
                                std::shared_ptr<Manifest> manifest) {
    if (!poolChosen_) {
        poolChosen_ = true;
        // Where files are written under a temporary name, writers would leave one for each
        // file on its way when the run is killed: one thread writes them all there.
        const std::size_t slots =
            writersWanted_ > 0 && OutputFile::writesUnnamed(naming->directory())
                ? WriterPool::slotsForThisProcess()
                : 0;
        if (slots > 0) pool_.emplace(writersWanted_, slots);
    }
    // Without writers too, a file that may be there already is held, and so never written
    // when it is; a folder decided later may hold files.
    const bool mayBeThere =
        check && check->update() && (folderLater || !naming->startedEmpty());
    const std::size_t mostHeld = pool_ || mayBeThere ? WriterPool::share : 0;
    if (folderLater)
        return PendingFile(mostHeld, std::move(spareBuffer_), std::move(check),
                           std::move(manifest));
    return PendingFile(std::move(naming), mostHeld, std::move(spareBuffer_), std::move(check),
                       std::move(manifest));
}

void FileHandOver::commit(PendingFile file,
                          const std::shared_ptr<const std::string>& failurePrefix) {
    if (!pool_) {
        file.name();
        if (!file.failure().empty()) report(file.failure());
        // The next message's bytes wait in the same memory, so none is reserved per message.
        if (file.file) {
            spareBuffer_ = file.file->takeBuffer();
            spareBuffer_.clear();
        }
        return;
    }
    spareBuffer_ = pool_->hand(std::move(file), failurePrefix);
    reportFailedAlone();
    if (pool_->failed()) finish();
}

void FileHandOver::hurry() {
    if (!pool_) return;
    pool_->hurry();
    reportFailedAlone();
}

// The failure of a message that one of the writers wrote ends the run, after the lines of
// those before it.
void FileHandOver::finish() {
    if (!pool_) return;
    const std::optional<std::string> failure = pool_->finish();
    reportFailedAlone();
    if (failure) throw Failure(*failure);
}

void FileHandOver::report(const std::string& failure) {
    Console::writeError(failure + "\n");
    counters_.addFailure();
}

void FileHandOver::reportFailedAlone() {
    for (const std::string& failure : pool_->takeFailedAlone()) report(failure);
}
