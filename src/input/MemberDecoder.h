#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/Source.h"
#include "input/Compression.h"

/// The mailbox inside a compressed stream, or several in a row (as cat and pigz make them):
/// each stream is decoded in turn. After the last, NUL padding ends the input quietly, text
/// that begins with "From " is read as more of the mailbox, and other bytes are passed over
/// with a warning; bytes that begin no stream before a later one, and a stream cut in its
/// header, are a failure. The decoding itself is the library's.
class MemberDecoder : public Source {
public:
    std::int64_t read(char* buffer, std::size_t size) override;
    std::string errorText() const override { return error_; }
    std::string warning() const override { return warning_; }

protected:
    /// What one call of the library did.
    enum class Step { going, memberEnded, failed };

    /// Reads the streams of format from compressed, which becomes this object's.
    MemberDecoder(std::unique_ptr<Source> compressed, Compression format);

    /// How many of the bytes taken last decode() may give back by moving input back.
    static constexpr std::size_t givenBackSize = 8;

    /// Decodes from input into output, moving both on; memberEnded once the member's last
    /// byte is taken, failed with reason set on damage (what it gave before is kept).
    virtual Step decode(const std::uint8_t*& input, std::size_t& inputSize,
                        std::uint8_t*& output, std::size_t& outputSize, std::string& reason) = 0;
    /// Makes ready for another member.
    virtual void restart() = 0;
    /// Whether every compressed byte is read: no more input will come than decode() is given.
    bool inputEnded() const { return compressedEnded_; }

private:
    bool fill();
    bool nextMember();
    bool passOver();
    void copyText(std::uint8_t*& output, std::size_t& room);
    std::string_view unread() const { return {reinterpret_cast<const char*>(next_), available_}; }

    std::unique_ptr<Source> compressed_;
    Compression format_;
    std::unique_ptr<std::uint8_t[]> block_;
    // The compressed bytes read and not yet taken.
    const std::uint8_t* next_;
    std::size_t available_ = 0;
    bool compressedEnded_ = false;
    bool memberEnded_ = false;
    // Whether the last stream is followed by text, handed on as it is.
    bool text_ = false;
    // Whether the bytes handed on so far end inside a line, which the text must not continue.
    bool inLine_ = false;
    bool lineEndOwed_ = false;
    bool ended_ = false;
    std::string error_;
    std::string warning_;
};
