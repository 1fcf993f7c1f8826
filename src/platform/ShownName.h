#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// Names as a person sees them in a line of text: no byte of a name may steer the terminal
/// or forge a line, and a line is measured in the columns a terminal gives it.
class ShownName {
public:
    /// The name with each control byte (C0, DEL, C1) and each byte of invalid UTF-8 written as
    /// a backslash escape, as GNU tar shows them: "\033", "\r", "\n"; the rest as it is.
    static std::string of(std::string_view name);
    /// The columns text takes on a terminal: wide and fullwidth characters two, combining
    /// marks and other characters of no width none, every other character one.
    static std::size_t columns(std::string_view text);
    /// The start of text that fits in columns, cut between characters.
    static std::string_view head(std::string_view text, std::size_t columns);
    /// The end of text that fits in columns, after "…" where the start had to go.
    static std::string tail(std::string_view text, std::size_t columns);
};
