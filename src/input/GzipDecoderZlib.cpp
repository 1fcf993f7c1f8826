#include "input/GzipDecoder.h"

#include "input/ZlibGzip.h"

// This build has no faster inflater.
std::unique_ptr<Source> gzipDecoder(std::unique_ptr<Source> compressed) {
    return std::make_unique<ZlibGzip>(std::move(compressed));
}

std::string gzipLibrary() { return std::string("zlib ") + zlibVersion(); }
