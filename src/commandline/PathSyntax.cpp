/*
 * Checks path text against Windows' rules without asking the file system. parse() goes from left
 * to right, taking off a root name and a root separator and then one element at a time, and gives
 * up at the first name isValidName() refuses. checkCompleted() puts a completed path through
 * parse() again and adds the length limit.
 */
#include "commandline/PathSyntax.h"

namespace {

constexpr std::size_t longestCompletedPath = 259;

// The length Windows gives the UTF-8 text, in UTF-16 units: one for each character, two for
// one beyond U+FFFF.
std::size_t utf16Length(std::string_view text) {
    std::size_t length = 0;
    for (const char byte : text) {
        const unsigned char value = static_cast<unsigned char>(byte);
        // Counts the bytes that begin a character, then those that begin a four-byte one once
        // more: "a" followed by U+1F600 is five bytes and gives 1 + 2 = 3.
        if ((value & 0xC0) != 0x80) ++length;
        if ((value & 0xF8) == 0xF0) ++length;
    }
    return length;
}

bool isPathSeparator(char character) { return character == '/' || character == '\\'; }

std::size_t findSeparator(std::string_view text, std::size_t from) {
    while (from < text.size() && !isPathSeparator(text[from])) ++from;
    return from;
}

bool isElement(std::string_view text, std::size_t position, std::string_view element) {
    // The element must reach up to a separator or the end, so "..a" is an ordinary name and not
    // "..".
    return text.substr(position, element.size()) == element &&
           (position + element.size() == text.size() ||
            isPathSeparator(text[position + element.size()]));
}

}  // namespace

bool PathSyntax::isValidName(std::string_view name) {
    if (name.empty() || name.back() == ' ' || name.back() == '.') return false;
    for (const char character : name) {
        // Without the cast, bytes from 0x80 up are negative where char is signed, and every
        // non-ASCII name would be refused.
        if (static_cast<unsigned char>(character) < 0x20) return false;
        if (std::string_view("<>:\"/\\|").find(character) != std::string_view::npos) return false;
    }
    return true;
}

std::optional<PathSyntax::Parts> PathSyntax::parse(std::string_view argument) {
    Parts parts;
    std::size_t position = 0;
    if (argument.size() >= 2) {
        if (argument[1] == ':' || argument.back() == ':') {
            position = argument.find(':') + 1;
            parts.rootName = argument.substr(0, position);
        } else if (isPathSeparator(argument[0]) && isPathSeparator(argument[1])) {
            // For "//host/share" the position becomes 6 and the root name "//host"; the separator
            // there then sets rootDirectory.
            position = findSeparator(argument, 2);
            parts.rootName = "//" + std::string(argument.substr(2, position - 2));
        }
    }
    if (position < argument.size() && isPathSeparator(argument[position])) {
        parts.rootDirectory = true;
        ++position;
    }
    while (position < argument.size()) {
        if (isElement(argument, position, ".")) {
            parts.elements.emplace_back(".");
            position += 1;
        } else if (isElement(argument, position, "..")) {
            parts.elements.emplace_back("..");
            position += 2;
        } else {
            // A name's first character is part of it even when it is a separator, so a
            // doubled separator makes a name that the name rule rejects.
            const std::size_t end = findSeparator(argument, position + 1);
            const std::string_view name = argument.substr(position, end - position);
            if (!isValidName(name)) return std::nullopt;
            parts.elements.emplace_back(name);
            position = end;
        }
        // Skips the one separator behind the element, so "a/" gives just "a".
        if (position < argument.size()) ++position;
    }
    return parts;
}

std::optional<std::string> PathSyntax::checkCompleted(std::string completed) {
    if (utf16Length(completed) > longestCompletedPath || !parse(completed)) return std::nullopt;
    return completed;
}
