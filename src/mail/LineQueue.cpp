/*
 * Keeps the text of all lines in one buffer and describes each line by offsets into it, which stay
 * valid when the buffer moves as it grows. Taking or trimming lines changes only these records;
 * the memory is given back when the queue runs empty. Splitting and joining hand over a whole
 * buffer where they can and copy lines otherwise.
 */
#include "mail/LineQueue.h"

#include <cstring>
#include <utility>

LineQueue::LineQueue(LineQueue&& other) noexcept
    : bytes_(std::move(other.bytes_)), lines_(std::move(other.lines_)), front_(other.front_) {
    // The records and front_ must be reset together, because empty() compares the two.
    other.lines_.clear();
    other.front_ = 0;
}

LineQueue& LineQueue::operator=(LineQueue&& other) noexcept {
    if (this != &other) {
        bytes_ = std::move(other.bytes_);
        lines_ = std::move(other.lines_);
        front_ = other.front_;
        other.lines_.clear();
        other.front_ = 0;
    }
    return *this;
}

void LineQueue::pushBack(std::string_view line) {
    if (lines_.capacity() == 0) lines_.reserve(256);
    const std::size_t begin = bytes_.size();
    char* stored = bytes_.extend(line.size() + lineEnd_.size());
    std::memcpy(stored, line.data(), line.size());
    std::memcpy(stored + line.size(), lineEnd_.data(), lineEnd_.size());
    lines_.push_back({begin, begin + line.size()});
}

void LineQueue::extendBack(std::string_view more) {
    // The last line lies at the end of the buffer: its line end moves behind the new bytes.
    char* lineEnd = bytes_.extend(more.size()) - lineEnd_.size();
    std::memcpy(lineEnd, more.data(), more.size());
    std::memcpy(lineEnd + more.size(), lineEnd_.data(), lineEnd_.size());
    lines_.back().end += more.size();
}

std::string_view LineQueue::operator[](std::size_t index) const {
    const Line& line = lines_[front_ + index];
    return {bytes_.data() + line.begin, line.end - line.begin};
}

void LineQueue::popFront() {
    ++front_;
    if (empty()) clear();
}

void LineQueue::dropLeadingBytes(std::size_t index, std::size_t count) {
    // The skipped bytes stay in the buffer as a gap, at which forEachRun() starts a new run.
    lines_[front_ + index].begin += count;
}

LineQueue LineQueue::splitFront(std::size_t count) {
    LineQueue front;
    // Also keeps the lookup of line count below within the records.
    if (count >= size()) {
        std::swap(front, *this);
        return front;
    }
    // Copy whichever part is smaller; the other one keeps the buffer.
    const std::size_t splitAt = lines_[front_ + count].begin;
    if (splitAt - lines_[front_].begin <= bytes_.size() - splitAt) {
        for (std::size_t index = 0; index < count; ++index) front.pushBack((*this)[index]);
        front_ += count;
    } else {
        LineQueue back;
        for (std::size_t index = count; index < size(); ++index) back.pushBack((*this)[index]);
        lines_.resize(front_ + count);
        // The first swap gives front the old buffer and leaves this queue empty; the second fills
        // it with the copied rest.
        std::swap(front, *this);
        std::swap(back, *this);
    }
    return front;
}

void LineQueue::append(LineQueue&& other) {
    if (empty()) {
        *this = std::move(other);
        return;
    }
    // Copying puts the lines directly behind this queue's own bytes, without the gaps other may
    // have had.
    for (std::size_t index = 0; index < other.size(); ++index) pushBack(other[index]);
    other.clear();
}

void LineQueue::clear() {
    bytes_.release();
    lines_.clear();
    lines_.shrink_to_fit();
    front_ = 0;
}
