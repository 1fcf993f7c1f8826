/*
 * Ends the process through std::exit, which leaves the callers' local objects undestroyed.
 */
#include "platform/Fatal.h"

#include <cstdlib>
#include <string>

#include "platform/Console.h"

void fatal(std::string_view message) {
    Console::writeError(std::string(message) + '\n');
    std::exit(1);
}
