#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The rules that every path argument must pass where paths are Windows': its names, and the
/// length of its completed form. Both "/" and the backslash separate elements.
class PathSyntax {
public:
    /// A path argument taken apart by the rules.
    struct Parts {
        /// A drive or device ("C:"), or a network server ("//host"); empty when there is none.
        std::string rootName;
        bool rootDirectory = false;
        /// Names, "." and "..", in order.
        std::vector<std::string> elements;
    };

    /// Whether name may be an element of a path: not empty, no control byte, none of
    /// < > : " / \ |, and not ending in a blank or a dot.
    static bool isValidName(std::string_view name);

    /// argument taken apart, or nothing when it breaks a rule.
    static std::optional<Parts> parse(std::string_view argument);

    /// A path completed by the platform (UTF-8), when it passes the rules again and has at most
    /// 259 characters as Windows counts them; nothing otherwise.
    static std::optional<std::string> checkCompleted(std::string completed);
};
