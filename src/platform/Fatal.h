#pragma once

#include <string_view>

/// Writes message and a newline to standard error and ends the process with status 1.
[[noreturn]] void fatal(std::string_view message);
