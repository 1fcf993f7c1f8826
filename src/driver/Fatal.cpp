/*
 * Writes the message to standard error and exits with status 1.
 */
#include "driver/Fatal.h"

#include <cstdlib>
#include <iostream>

void fatal(std::string_view message) {
    std::cerr << message << '\n' << std::flush;
    std::exit(1);
}
