/*
 * Ends each line with a bare line feed, without carriage return.
 */
#include "platform/TextFiles.h"

std::string_view TextFiles::lineEnd() { return "\n"; }
