#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/Source.h"

/// The compressed formats a mailbox is read from, and how a stream shows which one it is in.
enum class Compression { none, gzip, bzip2, xz, zstd };

/// The most bytes that a format's header check looks at.
constexpr std::size_t compressionHeaderSize = 10;

/// What the bytes at some place show of a stream of one format beginning there.
enum class StreamStart {
    /// A stream's header, as far as the format's check looks.
    stream,
    /// The first bytes of a header, and then the input ended: a stream cut short.
    cut,
    /// The first bytes of a header so far; more bytes will tell.
    unknown,
    /// No stream of the format.
    other,
};

/// What start shows of a stream of format beginning there; ended: start is all there is.
StreamStart streamStartOf(Compression format, std::string_view start, bool ended);

/// The format whose header start begins with, judged by the whole fixed part of the header (a
/// text that only begins with a magic byte is no compressed stream); nothing while start is
/// shorter than that and could still be one. When the input ended, start is all there is.
std::optional<Compression> compressionOf(std::string_view start, bool ended);

/// Whether count NUL bytes may stand between two streams of format (xz's stream padding).
bool paddingBetweenStreams(Compression format, std::size_t count);

/// The mailbox inside compressed, a stream of format (not none), which becomes the result's.
std::unique_ptr<Source> decoderOf(Compression format, std::unique_ptr<Source> compressed);

/// The formats this build reads, with the libraries that read them, for --version.
std::string compressedFormats();
