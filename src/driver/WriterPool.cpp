#include "driver/WriterPool.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <new>
#include <string_view>
#include <system_error>

#include "mail/MessageFile.h"
#include "platform/Fatal.h"
#include "platform/Process.h"

namespace {
// A buffer that grew beyond this for a large message is given back rather than kept in a slot.
constexpr std::size_t keptCapacity = 64 * 1024;
// Idle writers are woken for a few messages at once, or when the main thread goes to read
// more: where mailboxes are tiny, the main thread is slower than the writers, and waking one
// for every message cost it more than the rest of its work.
constexpr std::uint64_t wakingBatch = 4;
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
    : slotCount_(slots), slots_(std::make_unique<Slot[]>(slots)) {
    writers_.reserve(writers);
    try {
        for (unsigned index = 0; index < writers; ++index)
            writers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
        // The system gives no more threads: the run does with those it has.
    }
}

WriterPool::~WriterPool() { finish(); }

std::vector<char> WriterPool::write(std::shared_ptr<Naming> naming,
                                    std::shared_ptr<const std::string> failurePrefix,
                                    boost::filesystem::path path, std::string prefix,
                                    std::string subject, std::optional<std::int64_t> time,
                                    std::vector<char> bytes) {
    std::unique_lock<std::mutex> guard(lock_);
    if (!hasRoomFor(bytes.size())) {
        // Once full, the ring is let go half empty, so that the main thread is not woken for
        // every message named.
        roomWanted_ = bytes.size();
        waitForMain(guard, MainWaits::room);
    }
    if (failure_) return {};
    Slot& slot = slotOf(nextSequence_++);
    slot.naming = std::move(naming);
    slot.failurePrefix = std::move(failurePrefix);
    slot.path = std::move(path);
    slot.prefix = std::move(prefix);
    slot.subject = std::move(subject);
    slot.time = time;
    // The slot's buffer held a message already named: it holds the next one's bytes now.
    slot.bytes.swap(bytes);
    waitingBytes_ += slot.bytes.size();
    // Writers at work take the message when they are done; only an idle one needs waking.
    const bool wakeWriter = idleWriters_ > 0 && nextSequence_ - nextTaken_ >= wakingBatch;
    guard.unlock();
    if (wakeWriter) messagesCame_.notify_one();
    bytes.clear();
    return bytes;
}

bool WriterPool::hasRoomFor(std::size_t size) const {
    return nextSequence_ - nextNamed_ < slotCount_ &&
           (waitingBytes_ == 0 || waitingBytes_ + size <= share);
}

bool WriterPool::mainMayGoOn() const {
    switch (mainWaits_) {
        case MainWaits::no:
            return false;
        case MainWaits::room:
            return failure_ ||
                   (nextSequence_ - nextNamed_ <= slotCount_ / 2 && hasRoomFor(roomWanted_));
        case MainWaits::turn:
            return failure_ || (nextNamed_ == nextSequence_ && !someoneNaming_);
    }
    return false;
}

void WriterPool::waitForMain(std::unique_lock<std::mutex>& guard, MainWaits what) {
    // Messages not yet taken must not wait for more to come.
    if (nextTaken_ != nextSequence_) messagesCame_.notify_all();
    mainWaits_ = what;
    mainMayGo_.wait(guard, [&] { return mainMayGoOn(); });
    mainWaits_ = MainWaits::no;
}

void WriterPool::letMainGoOn() {
    if (mainMayGoOn()) mainMayGo_.notify_one();
}

void WriterPool::hurry() {
    std::unique_lock<std::mutex> guard(lock_);
    const bool waiting = idleWriters_ > 0 && nextTaken_ != nextSequence_;
    guard.unlock();
    if (waiting) messagesCame_.notify_one();
}

bool WriterPool::takeTurn() {
    std::unique_lock<std::mutex> guard(lock_);
    if (nextNamed_ != nextSequence_ || someoneNaming_) waitForMain(guard, MainWaits::turn);
    if (failure_) return false;
    someoneNaming_ = true;
    return true;
}

void WriterPool::endTurn() {
    const std::lock_guard<std::mutex> guard(lock_);
    someoneNaming_ = false;
}

std::optional<std::string> WriterPool::finish() {
    {
        const std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
        messagesCame_.notify_all();
    }
    for (std::thread& writer : writers_) writer.join();
    writers_.clear();
    // Written ahead of a failure: never named, so removed.
    for (std::size_t index = 0; index < slotCount_; ++index) {
        slots_[index].file.discard();
        slots_[index].naming.reset();
        slots_[index].failurePrefix.reset();
    }
    return failure_;
}

// Whatever a writer meets goes back to the main thread, even running out of memory.
void WriterPool::work() {
    try {
        writeJobs();
    } catch (const std::bad_alloc&) {
        std::unique_lock<std::mutex> guard(lock_);
        if (!failure_) fail(outOfMemory);
    } catch (const std::exception& error) {
        std::unique_lock<std::mutex> guard(lock_);
        if (!failure_) fail(std::string("mailcleave: ") + error.what());
    }
}

// Writers take the messages in order; after a failure the rest is never named, so not written.
void WriterPool::writeJobs() {
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        while (!stopping_ && !failure_ && nextTaken_ == nextSequence_) {
            ++idleWriters_;
            messagesCame_.wait(guard);
            --idleWriters_;
        }
        if (failure_ || nextTaken_ == nextSequence_) return;
        Slot& slot = slotOf(nextTaken_++);
        const std::size_t size = slot.bytes.size();
        guard.unlock();
        writeOut(slot);
        guard.lock();
        waitingBytes_ -= size;
        slot.written = true;
        nameWritten(guard);
    }
}

void WriterPool::writeOut(Slot& slot) {
    slot.failure.clear();
    if (!slot.file.create(slot.naming->directory())) {
        slot.failure = MessageFile::openingFailure(slot.path, slot.file.errorText());
    } else {
        const OutputFile::Piece piece = {slot.bytes.data(), slot.bytes.size()};
        if (!slot.file.write(&piece, 1))
            slot.failure = MessageFile::writingFailure(slot.path, slot.file.errorText());
    }
    if (!slot.failure.empty()) slot.file.discard();
    slot.file.keepTime(slot.time);
    if (slot.bytes.capacity() > keptCapacity) slot.bytes = std::vector<char>();
}

// Names, in order, every file whose turn has come; the lock is let go while a file is named.
void WriterPool::nameWritten(std::unique_lock<std::mutex>& guard) {
    if (someoneNaming_) return;
    someoneNaming_ = true;
    while (!failure_ && nextNamed_ < nextSequence_ && slotOf(nextNamed_).written) {
        Slot& slot = slotOf(nextNamed_);
        guard.unlock();
        std::string failure = slot.failure.empty() ? name(slot) : slot.failure;
        guard.lock();
        slot.written = false;
        if (!failure.empty()) {
            fail(*slot.failurePrefix + failure);
        } else {
            // A folder's directory is let go once its last message has its name.
            slot.naming.reset();
            ++nextNamed_;
        }
    }
    someoneNaming_ = false;
    // The main thread waits rarely, and is woken only once it may go on.
    letMainGoOn();
}

std::string WriterPool::name(Slot& slot) {
    std::string failure;
    Naming& naming = *slot.naming;
    slot.path = naming.settle(slot.path, slot.subject, slot.prefix,
                              [&](const boost::filesystem::path& path) {
        switch (slot.file.name(path.filename().string())) {
            case OutputFile::Naming::named:
                break;
            case OutputFile::Naming::nameTaken:
                return false;
            case OutputFile::Naming::cannotName:
                failure = MessageFile::openingFailure(path, slot.file.errorText());
                break;
            case OutputFile::Naming::writeFailed:
                failure = MessageFile::writingFailure(path, slot.file.errorText());
                break;
        }
        return true;
    });
    return failure;
}

void WriterPool::fail(std::string failure) {
    failure_ = std::move(failure);
    failed_ = true;
    messagesCame_.notify_all();
    mainMayGo_.notify_all();
}
