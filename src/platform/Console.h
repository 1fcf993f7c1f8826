#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// The standard output and error streams. Each text goes out unbuffered in one write, so
/// that the lines of runs sharing a stream never run into each other.
///
/// Where standard error is a terminal, its last line may hold a status line that is redrawn
/// in place; every text written to standard error clears it first, so the two never mix.
class Console {
public:
    /// Writes text to standard error, on a line of its own when a status line is shown. A
    /// failure is ignored: there is nowhere left to report it, and a warning that cannot be
    /// shown must not end the run.
    static void writeError(std::string_view text);
    /// Whether standard error is a terminal (on Windows, a console).
    static bool errorIsTerminal();
    /// The columns a status line may take: one fewer than the terminal's, where it would wrap.
    static std::size_t statusColumns();
    /// Shows line, cut to statusColumns(), as the status line in place of the one before.
    static void showStatus(std::string_view line);
    /// Clears the status line, if one is shown, leaving the cursor where it began.
    static void clearStatus();
    /// Writes text to standard output; the system's reason when that fails, else empty.
    static std::string writeOutput(std::string_view text);
};
