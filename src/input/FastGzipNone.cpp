#include "input/FastGzip.h"

// This build has no faster inflater: gzip goes through libarchive like the other formats.
std::unique_ptr<Source> fastGzip(std::unique_ptr<Source>&) { return nullptr; }

std::string fastGzipLibrary() { return {}; }
