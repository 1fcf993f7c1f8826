/*
 * Manages one malloc-family block by hand: grow() enlarges it, release() frees it, and moves hand
 * it over by swapping, which leaves the source empty and usable.
 */
#include "mail/ByteBuffer.h"

#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

ByteBuffer::~ByteBuffer() { std::free(data_); }

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept { swap(other); }

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
    if (this != &other) {
        release();
        swap(other);
    }
    return *this;
}

void ByteBuffer::release() {
    std::free(data_);
    data_ = nullptr;
    size_ = capacity_ = 0;
}

void ByteBuffer::swap(ByteBuffer& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
}

void ByteBuffer::grow(std::size_t needed) {
    constexpr std::size_t initialCapacity = 16 * 1024;
    constexpr std::size_t doubledUpTo = 16 * 1024 * 1024;
    std::size_t capacity = capacity_ == 0 ? initialCapacity : capacity_;
    // Doubles up to 16 MiB, then adds an eighth: a full 16 KiB buffer needing 20 KiB more goes to
    // 32, then 64 KiB, while one of 16 MiB goes to 18 MiB.
    while (capacity - size_ < needed) {
        const std::size_t step = capacity < doubledUpTo ? capacity : capacity / 8;
        if (capacity > SIZE_MAX - step) throw std::bad_alloc();
        capacity += step;
    }
    void* grown = std::realloc(data_, capacity);
    // A failed realloc leaves the old block alone, so the members still describe it when this
    // throws.
    if (grown == nullptr) throw std::bad_alloc();
    data_ = static_cast<char*>(grown);
    capacity_ = capacity;
}
