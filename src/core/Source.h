#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/// Where the bytes of a mailbox come from: a file or standard input as it is, or the mailbox
/// inside a compressed stream. The splitter reads every kind alike.
class Source {
public:
    virtual ~Source() = default;

    /// Reads at most size bytes into buffer: the count, 0 at the end of input, -1 on an error.
    virtual std::int64_t read(char* buffer, std::size_t size) = 0;
    /// The reason for the last failure.
    virtual std::string errorText() const = 0;
    /// What was noticed but not worth failing for, such as bytes after a compressed stream,
    /// known at the end of input; empty when nothing was.
    virtual std::string warning() const { return {}; }
};
