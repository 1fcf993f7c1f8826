#pragma once

#include <cstddef>

/// A growable byte array. It grows with realloc, so that a large buffer is remapped by the
/// allocator rather than copied, and a big message never needs twice its size in memory.
class ByteBuffer {
public:
    ByteBuffer() = default;
    ~ByteBuffer();
    ByteBuffer(ByteBuffer&& other) noexcept;
    ByteBuffer& operator=(ByteBuffer&& other) noexcept;
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;

    /// Appends size bytes from data; throws std::bad_alloc when memory runs out.
    void append(const char* data, std::size_t size);
    /// Appends one byte.
    void push(char byte) { append(&byte, 1); }

    char* data() { return data_; }
    const char* data() const { return data_; }
    std::size_t size() const { return size_; }

    /// Forgets every byte and gives the memory back.
    void release();
    void swap(ByteBuffer& other) noexcept;

private:
    void grow(std::size_t needed);

    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};
