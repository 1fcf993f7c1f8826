// What the path rules accept completes to an absolute path that completes to itself again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "commandline/PathSyntax.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string argument(reinterpret_cast<const char*>(data), size);
    PathSyntax::isValidName(argument);
    const auto parts = PathSyntax::parse(argument);
    const auto completed = PathSyntax::complete(argument, "/fuzz/work");
    if (completed && !parts) std::abort();
    if (!completed || completed->empty()) return 0;
    if (completed->front() != '/' || completed->size() > 259) std::abort();
    if (!PathSyntax::parse(*completed)) std::abort();
    if (PathSyntax::complete(*completed, "/elsewhere") != completed) std::abort();
    return 0;
}
