#pragma once

#include <string>
#include <string_view>

/// The standard output and error streams. Each text goes out unbuffered in one write, so
/// that the lines of runs sharing a stream never run into each other.
class Console {
public:
    /// Writes text to standard error. A failure is ignored: there is nowhere left to report
    /// it, and a warning that cannot be shown must not end the run.
    static void writeError(std::string_view text);
    /// Writes text to standard output; the system's reason when that fails, else empty.
    static std::string writeOutput(std::string_view text);
};
