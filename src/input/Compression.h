#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

/// The compressed formats a mailbox is read from, and how a stream shows which one it is in.
enum class Compression { none, gzip, bzip2, xz, zstd };

/// The most bytes that compressionOf() looks at.
constexpr std::size_t compressionHeaderSize = 10;

/// The format whose header start begins with, judged by the whole fixed part of the header (a
/// text that only begins with a magic byte is no compressed stream); nothing while start is
/// shorter than that and could still be one. When the input ended, start is all there is.
std::optional<Compression> compressionOf(std::string_view start, bool ended);
