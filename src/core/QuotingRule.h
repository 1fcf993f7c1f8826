#pragma once

#include <string>

/// Which body lines are quoted "From " lines, whose first byte unbitstuffing removes.
struct QuotingRule {
    /// Whether body lines are unbitstuffed.
    bool unbitstuff = false;
    /// The byte a stuffed line begins with; it is the byte removed.
    char unbitstuffChar = '>';
    /// The bytes that may stand between the start of a line and "From".
    std::string unbitstuffTargets = ">";
    /// Whether the pattern is "From " (true) or "From" (false).
    bool trailingSpace = true;
};
