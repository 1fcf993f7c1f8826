#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/Source.h"

/// The mailbox inside a compressed stream of one member or several in a row (as cat and
/// pigz make them): each member is decoded in turn, and what follows the last one without
/// beginning another is passed over with a warning. The decoding itself is the library's.
class MemberDecoder : public Source {
public:
    std::int64_t read(char* buffer, std::size_t size) override;
    std::string errorText() const override { return error_; }
    std::string warning() const override { return warning_; }

protected:
    /// What one call of the library did.
    enum class Step { going, memberEnded, failed };

    /// Reads the stream from compressed, which becomes this object's.
    explicit MemberDecoder(std::unique_ptr<Source> compressed);

    /// How many of the bytes taken last decode() may give back by moving input back.
    static constexpr std::size_t givenBackSize = 8;

    /// Decodes from input into output, moving both on; memberEnded once the member's last
    /// byte is taken, failed with reason set on damage.
    virtual Step decode(const std::uint8_t*& input, std::size_t& inputSize,
                        std::uint8_t*& output, std::size_t& outputSize, std::string& reason) = 0;
    /// Whether start, at least memberStartSize() bytes, begins another member.
    virtual bool startsMember(std::string_view start) const = 0;
    /// How many bytes startsMember() looks at.
    virtual std::size_t memberStartSize() const = 0;
    /// Makes ready for another member.
    virtual void restart() = 0;

private:
    bool fill();
    bool nextMember();

    std::unique_ptr<Source> compressed_;
    std::unique_ptr<std::uint8_t[]> block_;
    // The compressed bytes read and not yet taken.
    const std::uint8_t* next_;
    std::size_t available_ = 0;
    bool compressedEnded_ = false;
    bool memberEnded_ = false;
    bool ended_ = false;
    std::string error_;
    std::string warning_;
};
