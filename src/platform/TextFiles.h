#pragma once

#include <string_view>

/// How the platform's text files end their lines.
class TextFiles {
public:
    /// The line end the program writes: a line feed, or on Windows carriage return and line feed.
    static std::string_view lineEnd();
    /// Whether a carriage return right before a line feed belongs to the line end rather than
    /// to the line, as where text files end their lines with both.
    static bool endLinesWithCarriageReturn() { return lineEnd().size() == 2; }
};
