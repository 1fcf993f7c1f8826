#include "commandline/PathSyntax.h"

namespace {

constexpr std::size_t longestCompletedPath = 259;

bool isPathSeparator(char character) { return character == '/' || character == '\\'; }

std::size_t findSeparator(std::string_view text, std::size_t from) {
    while (from < text.size() && !isPathSeparator(text[from])) ++from;
    return from;
}

bool isElement(std::string_view text, std::size_t position, std::string_view element) {
    return text.substr(position, element.size()) == element &&
           (position + element.size() == text.size() ||
            isPathSeparator(text[position + element.size()]));
}

}  // namespace

bool PathSyntax::isValidName(std::string_view name) {
    if (name.empty() || name.back() == ' ' || name.back() == '.') return false;
    for (const char character : name) {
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
        if (position < argument.size()) ++position;
    }
    return parts;
}

std::optional<std::string> PathSyntax::complete(std::string_view argument,
                                                std::string_view workingDir) {
    const std::optional<Parts> parts = parse(argument);
    if (!parts) return std::nullopt;
    if (argument.empty()) return std::string();
    // A drive or device cannot be reached on a system without drive letters.
    if (!parts->rootName.empty() && parts->rootName.back() == ':') return std::nullopt;

    // A network server becomes the first element below the root, so a server named "." or
    // ".." is resolved like any such element.
    std::vector<std::string> relative = parts->elements;
    if (parts->rootName.size() > 2) relative.insert(relative.begin(), parts->rootName.substr(2));

    std::vector<std::string> elements;
    if (parts->isRelative()) {
        for (std::size_t position = 0; position < workingDir.size();) {
            const std::size_t end = workingDir.find('/', position);
            const std::size_t stop = end == std::string_view::npos ? workingDir.size() : end;
            if (stop > position)
                elements.emplace_back(workingDir.substr(position, stop - position));
            position = stop + 1;
        }
    }
    for (const std::string& element : relative) {
        if (element == ".") continue;
        if (element == "..") {
            if (!elements.empty()) elements.pop_back();
            continue;
        }
        elements.push_back(element);
    }

    std::string completed;
    for (const std::string& element : elements) completed += "/" + element;
    if (completed.empty()) completed = "/";
    if (completed.size() > longestCompletedPath) return std::nullopt;
    // The completed text must pass the rules again as a plain absolute path: an element taken
    // from the working directory or a server name may break them.
    const std::optional<Parts> again = parse(completed);
    if (!again || !again->rootName.empty()) return std::nullopt;
    return completed;
}

std::optional<std::string> PathSyntax::checkCompleted(std::string completed) {
    if (completed.size() > longestCompletedPath || !parse(completed)) return std::nullopt;
    return completed;
}
