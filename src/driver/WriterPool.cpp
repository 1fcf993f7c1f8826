#include "driver/WriterPool.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <new>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/Fatal.h"
#include "platform/Process.h"

namespace {
// A buffer that grew beyond this for a large message is given back rather than kept in a slot.
constexpr std::size_t keptCapacity = 64 * 1024;
// Idle writers are woken for a few messages at once, or when the main thread goes to read
// more: where mailboxes are tiny, the main thread is slower than the writers, and waking one
// for every message cost it more than the rest of its work.
constexpr std::uint64_t wakingBatch = 4;

// What a named file holds that must not wait for its slot's next message: a folder's directory
// and a large message's memory. The rest is freed by the main thread, which allocated it: a
// writer freeing it waited for the allocator's lock while the main thread allocated.
void letGoOfNamed(PendingFile& file) {
    file.naming.reset();
    if (!file.links.empty()) file.links = FolderLinks();
    if (file.file) file.file->takeBuffer();
}

// The failure's line, where action fails with one.
template <typename Action>
std::string failureOf(Action action) {
    try {
        action();
    } catch (const Failure& failure) {
        return failure.what();
    }
    return {};
}

}  // namespace

unsigned WriterPool::writersWanted() {
    if (const char* setting = std::getenv("MAILCLEAVE_WRITERS")) {
        const std::string_view text = setting;
        unsigned count = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
        if (text.empty() || error != std::errc() || end != text.data() + text.size() || count > 64)
            throw Failure("MAILCLEAVE_WRITERS must be a whole number from 0 to 64, not \"" +
                          std::string(text) + "\"");
        return count;
    }
    // The writers wait mostly in the kernel: on two processors two of them still pay, on one
    // none does.
    const unsigned processors = Process::usableProcessors();
    return processors <= 1 ? 0 : std::min(processors, 3u);
}

// A slot holds its file and, in a mail store, may keep its folder's directory open after the
// walk has left it; a third of what is left stays for the rest of the run: the main thread's
// own file, the folders of the walk, and what the platform opens on its way.
std::size_t WriterPool::slotsForThisProcess() {
    const std::size_t slots = std::min(Process::descriptorsLeft() / 3, mostSlots);
    return slots < fewestSlots ? 0 : slots;
}

WriterPool::WriterPool(unsigned writers, std::size_t slots)
    : slotCount_(slots), slots_(std::make_unique<Slot[]>(slots)), order_(slots),
      writersWanted_(writers) {}

void WriterPool::startWriters() {
    started_ = true;
    writers_.reserve(writersWanted_);
    try {
        for (unsigned index = 0; index < writersWanted_; ++index)
            writers_.emplace_back([this] { work(true); });
    } catch (const std::system_error&) {
        // The system gives no more threads: the run does with those it has.
    }
    // With none, the first message is written before the second waits for room.
    if (writers_.empty()) work(false);
}

WriterPool::~WriterPool() { finish(); }

std::vector<char> WriterPool::hand(PendingFile file,
                                   const std::shared_ptr<const std::string>& failurePrefix) {
    // A run of one message is done before its writers would have started (about a quarter of
    // its time): they start with the second.
    if (!started_ && order_.added() > 0) startWriters();
    // A message left out comes without a file, for its row alone.
    const std::size_t size = file.file && file.file->held() ? file.file->heldSize() : 0;
    // The box of a file named before takes this one before the lock: the lock is held only
    // for a swap of pointers, and the named file is freed here, where it was allocated.
    if (!box_) box_ = std::make_unique<PendingFile>();
    *box_ = std::move(file);
    std::unique_lock<std::mutex> guard(lock_);
    if (!hasRoomFor(size)) {
        // Once full, the ring is let go half empty, so that the main thread is not woken for
        // every message named.
        roomWanted_ = size;
        if (order_.added() != nextTaken_) messagesCame_.notify_all();
        mainWaits_ = true;
        mainMayGo_.wait(guard, [&] { return mainMayGoOn(); });
        mainWaits_ = false;
    }
    if (failure_) {
        // Never named, so removed.
        guard.unlock();
        box_.reset();
        return {};
    }
    Slot& slot = slotOf(order_.add());
    // The slot's message was named: its memory holds the next message's bytes, and its box the
    // next file handed over.
    std::vector<char> spare = std::move(slot.spare);
    slot.file.swap(box_);
    // Counting a reference for every message cost more than the rest of the hand-over: the
    // prefix changes only with the mailbox.
    if (slot.failurePrefix != failurePrefix) slot.failurePrefix = failurePrefix;
    waitingBytes_ += size;
    // Writers at work take the message when they are done; only an idle one needs waking.
    const bool wakeWriter = idleWriters_ > 0 && order_.added() - nextTaken_ >= wakingBatch;
    guard.unlock();
    if (wakeWriter) messagesCame_.notify_one();
    // Where the system gave no writer, the main thread writes each file as it comes.
    if (started_ && writers_.empty()) work(false);
    spare.clear();
    return spare;
}

bool WriterPool::hasRoomFor(std::size_t size) const {
    return order_.onTheirWay() < slotCount_ &&
           (waitingBytes_ == 0 || waitingBytes_ + size <= share);
}

bool WriterPool::mainMayGoOn() const {
    return mainWaits_ &&
           (failure_ || (order_.onTheirWay() <= slotCount_ / 2 && hasRoomFor(roomWanted_)));
}

void WriterPool::letMainGoOn() {
    if (mainMayGoOn()) mainMayGo_.notify_one();
}

void WriterPool::hurry() {
    // Before the writers, the one message handed over is written here.
    if (!started_) {
        work(false);
        return;
    }
    std::unique_lock<std::mutex> guard(lock_);
    // A writer awake takes every message that waits before it sleeps again.
    const bool waiting = idleWriters_ == writers_.size() && idleWriters_ > 0 &&
                         nextTaken_ != order_.added();
    guard.unlock();
    if (waiting) messagesCame_.notify_one();
}

std::optional<std::string> WriterPool::finish() {
    {
        const std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
        messagesCame_.notify_all();
    }
    for (std::thread& writer : writers_) writer.join();
    // Without writers, not started or refused by the system, the main thread names the rest.
    if (writers_.empty()) work(false);
    writers_.clear();
    // Written ahead of a failure: never named, so removed.
    for (std::size_t index = 0; index < slotCount_; ++index) {
        slots_[index].file.reset();
        slots_[index].failurePrefix.reset();
    }
    box_.reset();
    return failure_;
}

std::vector<std::string> WriterPool::takeFailedAlone() {
    if (!anyFailedAlone_) return {};
    const std::lock_guard<std::mutex> guard(lock_);
    anyFailedAlone_ = false;
    return std::exchange(failedAlone_, {});
}

// Whatever a writer meets goes back to the main thread, even running out of memory.
void WriterPool::work(bool waitForMore) {
    try {
        writeJobs(waitForMore);
    } catch (const std::bad_alloc&) {
        std::unique_lock<std::mutex> guard(lock_);
        if (!failure_) fail(outOfMemory);
    } catch (const std::exception& error) {
        std::unique_lock<std::mutex> guard(lock_);
        if (!failure_) fail(std::string("mailcleave: ") + error.what());
    }
}

// Writers take the messages in order; after a failure the rest is never named, so not written.
void WriterPool::writeJobs(bool waitForMore) {
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        while (waitForMore && !stopping_ && !failure_ && nextTaken_ == order_.added()) {
            ++idleWriters_;
            messagesCame_.wait(guard);
            --idleWriters_;
        }
        if (failure_ || nextTaken_ == order_.added()) return;
        const std::uint64_t number = nextTaken_++;
        Slot& slot = slotOf(number);
        // The slot is this thread's until its file is named: it is read without the lock.
        guard.unlock();
        // A message too large to be held was written by the main thread.
        const bool held = slot.file->file && slot.file->file->held();
        const std::size_t size = held ? slot.file->file->heldSize() : 0;
        bool stillHeld = false;
        if (held) {
            slot.failure = failureOf([&] { slot.file->writeHeld(); });
            // A file that may be there already keeps its bytes for its turn.
            stillHeld = slot.failure.empty() && slot.file->file->held();
            if (!stillHeld) {
                // A buffer that grew for a large message is let go rather than kept in the slot.
                std::vector<char> buffer = slot.file->file->takeBuffer();
                if (buffer.capacity() <= keptCapacity) slot.spare = std::move(buffer);
            }
        } else {
            slot.failure.clear();
        }
        guard.lock();
        if (stillHeld) {
            slot.heldBytes = size;
        } else {
            waitingBytes_ -= size;
        }
        order_.ready(number);
        nameWritten(guard);
    }
}

// Names, in order, every file whose turn has come; the lock is let go while a file is named.
void WriterPool::nameWritten(std::unique_lock<std::mutex>& guard) {
    while (!failure_) {
        const std::optional<std::uint64_t> number = order_.claim();
        if (!number) break;
        Slot& slot = slotOf(*number);
        guard.unlock();
        std::string failure =
            slot.failure.empty() ? failureOf([&] { slot.file->name(); }) : slot.failure;
        // Still this thread's slot: what the file holds is let go without the lock.
        if (failure.empty()) letGoOfNamed(*slot.file);
        guard.lock();
        waitingBytes_ -= std::exchange(slot.heldBytes, 0);
        if (!slot.file->failure().empty()) {
            failedAlone_.push_back(slot.file->failure());
            anyFailedAlone_ = true;
        }
        order_.endCommit(failure.empty());
        if (!failure.empty()) fail(*slot.failurePrefix + failure);
    }
    // The main thread waits rarely, and is woken only once it may go on.
    letMainGoOn();
}

void WriterPool::fail(std::string failure) {
    failure_ = std::move(failure);
    failed_ = true;
    messagesCame_.notify_all();
    mainMayGo_.notify_all();
}
