#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "mail/ByteBuffer.h"
#include "platform/TextFiles.h"

/// A queue of lines, appended at the back and taken from the front. All lines live in one
/// byte buffer, each followed by the platform's line end, so that consecutive lines can be
/// written out as one run and no line costs an allocation of its own.
class LineQueue {
public:
    LineQueue() = default;
    LineQueue(LineQueue&& other) noexcept;
    LineQueue& operator=(LineQueue&& other) noexcept;

    bool empty() const { return front_ == lines_.size(); }
    std::size_t size() const { return lines_.size() - front_; }

    /// Appends a copy of line, which must not hold its line end.
    void pushBack(std::string_view line);
    /// Appends more bytes to the last line, which must exist.
    void extendBack(std::string_view more);
    /// The line at index, counted from the front; without its line end.
    std::string_view operator[](std::size_t index) const;
    void popFront();
    /// Removes the first count bytes of the line at index.
    void dropLeadingBytes(std::size_t index, std::size_t count);

    /// Moves the first count lines into a new queue; this queue keeps the rest.
    LineQueue splitFront(std::size_t count);
    /// Moves every line of other to the back of this queue.
    void append(LineQueue&& other);

    /// Calls write(data, size) for each run of adjacent lines, line ends included, in order.
    template <typename Write>
    void forEachRun(Write write) const;

    /// Removes every line and gives the memory back.
    void clear();

private:
    /// A line is bytes_[begin, end); its line end follows.
    struct Line {
        std::size_t begin;
        std::size_t end;
    };

    std::string_view lineEnd_ = TextFiles::lineEnd();
    ByteBuffer bytes_;
    std::vector<Line> lines_;
    std::size_t front_ = 0;
};

template <typename Write>
void LineQueue::forEachRun(Write write) const {
    std::size_t index = front_;
    while (index < lines_.size()) {
        const std::size_t runBegin = lines_[index].begin;
        std::size_t runEnd = lines_[index].end + lineEnd_.size();
        for (++index; index < lines_.size() && lines_[index].begin == runEnd; ++index) {
            runEnd = lines_[index].end + lineEnd_.size();
        }
        write(bytes_.data() + runBegin, runEnd - runBegin);
    }
}
