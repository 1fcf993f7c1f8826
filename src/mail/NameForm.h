#pragma once

#include <string>
#include <string_view>

/// The form in which two names are the same for the file system of the output directory:
/// without case where it ignores case, as Windows does for every script.
std::string comparableName(std::string_view name);
