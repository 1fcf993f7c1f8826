// Every element that the path rules accept is a name that passes the name rule, or "." or
// "..", and a completed path passes only as it is and only when the rules accept it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "commandline/PathSyntax.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string argument(reinterpret_cast<const char*>(data), size);
    if (const auto parts = PathSyntax::parse(argument)) {
        for (const std::string& element : parts->elements) {
            if (element != "." && element != ".." && !PathSyntax::isValidName(element))
                std::abort();
        }
    }
    const auto checked = PathSyntax::checkCompleted(argument);
    if (checked && (*checked != argument || !PathSyntax::parse(argument))) std::abort();
    return 0;
}
