#include "driver/WriterPool.h"

#include <algorithm>
#include <cstdlib>

#include "mail/MessageFile.h"

unsigned WriterPool::writersForThisMachine() {
    if (const char* setting = std::getenv("MAILCLEAVE_WRITERS"))
        return static_cast<unsigned>(std::strtoul(setting, nullptr, 10));
    const unsigned cores = std::thread::hardware_concurrency();
    return cores <= 1 ? 0 : std::min(cores - 1, 3u);
}

WriterPool::WriterPool(Naming& naming, unsigned writers) : naming_(naming) {
    for (unsigned index = 0; index < writers; ++index) writers_.emplace_back([this] { work(); });
}

WriterPool::~WriterPool() { finish(); }

void WriterPool::write(boost::filesystem::path path, std::string subject, std::vector<char> bytes) {
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait(guard, [&] {
        return waitingBytes_ == 0 || waitingBytes_ + bytes.size() <= share || failure_;
    });
    if (failure_) return;
    waitingBytes_ += bytes.size();
    jobs_.push_back({nextSequence_++, std::move(path), std::move(subject), std::move(bytes)});
    changed_.notify_all();
}

bool WriterPool::takeTurn() {
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait(guard,
                  [&] { return failure_ || (nextNamed_ == nextSequence_ && !someoneNaming_); });
    if (failure_) return false;
    someoneNaming_ = true;
    ++nextSequence_;
    return true;
}

void WriterPool::endTurn() {
    std::unique_lock<std::mutex> guard(lock_);
    someoneNaming_ = false;
    ++nextNamed_;
    changed_.notify_all();
    nameReady(guard);
}

bool WriterPool::failed() {
    const std::lock_guard<std::mutex> guard(lock_);
    return failure_.has_value();
}

std::optional<std::string> WriterPool::finish() {
    {
        const std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
        changed_.notify_all();
    }
    for (std::thread& writer : writers_) writer.join();
    writers_.clear();
    const std::lock_guard<std::mutex> guard(lock_);
    // Written ahead of a failure: never named, so removed.
    ready_.clear();
    return failure_;
}

// Writers take the jobs in order; after a failure the rest is never named, so not written.
// Whatever a writer meets goes back to the main thread, even running out of memory.
void WriterPool::work() {
    try {
        writeJobs();
    } catch (const std::exception& error) {
        std::unique_lock<std::mutex> guard(lock_);
        if (!failure_) failure_ = std::string("mailcleave: ") + error.what();
        ready_.clear();
        changed_.notify_all();
    }
}

void WriterPool::writeJobs() {
    for (;;) {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait(guard, [&] { return stopping_ || failure_ || !jobs_.empty(); });
        if (failure_) jobs_.clear();
        if (jobs_.empty()) return;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        guard.unlock();
        const std::size_t size = job.bytes.size();
        Written written = writeOut(job);
        guard.lock();
        waitingBytes_ -= size;
        changed_.notify_all();
        guard.unlock();
        offer(job.sequence, std::move(written));
    }
}

WriterPool::Written WriterPool::writeOut(Job& job) {
    Written written{job.path, job.subject, std::make_unique<OutputFile>(), {}};
    if (!written.file->create(naming_.directory())) {
        written.failure = MessageFile::openingFailure(job.path, written.file->errorText());
    } else {
        const OutputFile::Piece piece = {job.bytes.data(), job.bytes.size()};
        if (!written.file->write(&piece, 1))
            written.failure = MessageFile::writingFailure(job.path, written.file->errorText());
    }
    if (!written.failure.empty()) written.file.reset();
    job.bytes = std::vector<char>();
    return written;
}

void WriterPool::offer(std::uint64_t sequence, Written written) {
    std::unique_lock<std::mutex> guard(lock_);
    if (failure_) return;
    ready_.emplace(sequence, std::move(written));
    nameReady(guard);
}

// Names, in order, every file whose turn has come; the lock is let go while a file is named.
void WriterPool::nameReady(std::unique_lock<std::mutex>& guard) {
    if (someoneNaming_) return;
    someoneNaming_ = true;
    for (auto next = ready_.find(nextNamed_); !failure_ && next != ready_.end();
         next = ready_.find(nextNamed_)) {
        Written written = std::move(next->second);
        ready_.erase(next);
        guard.unlock();
        std::string failure = written.failure.empty() ? name(written) : written.failure;
        written.file.reset();
        guard.lock();
        if (!failure.empty()) {
            failure_ = std::move(failure);
            ready_.clear();
        } else {
            ++nextNamed_;
        }
    }
    someoneNaming_ = false;
    changed_.notify_all();
}

// A name that something else took meanwhile moves the message on to the next free one.
std::string WriterPool::name(Written& written) {
    for (;;) {
        switch (written.file->name(written.path.filename().string())) {
            case OutputFile::Naming::named:
                return {};
            case OutputFile::Naming::nameTaken:
                written.path = naming_.next(written.subject);
                break;
            case OutputFile::Naming::cannotName:
                return MessageFile::openingFailure(written.path, written.file->errorText());
            case OutputFile::Naming::writeFailed:
                return MessageFile::writingFailure(written.path, written.file->errorText());
        }
    }
}
