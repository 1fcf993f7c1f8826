#pragma once

#include <memory>
#include <string>

#include "core/Source.h"

/// gzip through the fastest inflater the build has: ISA-L where it is built, else zlib.

/// The mailbox inside the gzip stream that compressed gives, which becomes the result's.
std::unique_ptr<Source> gzipDecoder(std::unique_ptr<Source> compressed);
/// The inflater's name for --version.
std::string gzipLibrary();
