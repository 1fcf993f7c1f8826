#pragma once

#include <cstddef>

/// A growable byte array. It grows with realloc, so that a large buffer is remapped by the
/// allocator rather than copied, and by small steps once it is large, so that a huge header
/// line never needs much more than its size in memory.
class ByteBuffer {
public:
    ByteBuffer() = default;
    ~ByteBuffer();
    ByteBuffer(ByteBuffer&& other) noexcept;
    ByteBuffer& operator=(ByteBuffer&& other) noexcept;
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;

    /// Makes room for size more bytes at the end and returns where they begin; their values
    /// are the caller's to write. Throws std::bad_alloc when memory runs out.
    char* extend(std::size_t size) {
        if (capacity_ - size_ < size) grow(size);
        char* added = data_ + size_;
        size_ += size;
        return added;
    }

    const char* data() const { return data_; }
    std::size_t size() const { return size_; }

    /// Forgets every byte and gives the memory back.
    void release();

private:
    void swap(ByteBuffer& other) noexcept;
    void grow(std::size_t needed);

    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};
