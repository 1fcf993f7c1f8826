#pragma once

#include <memory>
#include <string>

#include "core/Source.h"

/// gzip through a faster inflater than libarchive's zlib, where the build has one.

/// The mailbox inside the gzip stream that compressed gives; nothing where the build has no
/// faster inflater. compressed becomes the result's.
std::unique_ptr<Source> fastGzip(std::unique_ptr<Source>& compressed);
/// The faster inflater's name for --version; empty where there is none.
std::string fastGzipLibrary();
