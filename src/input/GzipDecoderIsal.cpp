/*
 * Decodes gzip through IsalGzip, for a build that has ISA-L.
 */
#include "input/GzipDecoder.h"

#include "input/IsalGzip.h"

std::unique_ptr<Source> gzipDecoder(std::unique_ptr<Source> compressed) {
    return std::make_unique<IsalGzip>(std::move(compressed));
}

std::string gzipLibrary() { return "ISA-L"; }
