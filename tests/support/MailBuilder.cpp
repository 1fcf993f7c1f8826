#include "support/MailBuilder.h"

#include <stdexcept>

#include "mail/Mail.h"
#include "platform/Fatal.h"
#include "platform/TextFiles.h"

LineQueue queueOf(std::initializer_list<std::string_view> lines) {
    LineQueue queue;
    for (const std::string_view line : lines) queue.pushBack(line);
    return queue;
}

std::string joined(const LineQueue& queue) {
    std::string text;
    for (std::size_t index = 0; index < queue.size(); ++index) {
        text += queue[index];
        text += '|';
    }
    return text;
}

Options thunderbirdOptions() {
    Options options;
    options.unbitstuff = true;
    options.trailingSpace = false;
    options.unbitstuffChar = ' ';
    options.unbitstuffTargets = " >";
    return options;
}

std::string failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Failure& failure) {
        return failure.what();
    }
    return {};
}

void saveInto(const boost::filesystem::path& outputDir, LineQueue lines) {
    Mail mail(lines, Options());
    Directory directory;
    if (!directory.open(outputDir)) throw std::runtime_error("cannot open " + outputDir.string());
    Naming naming(directory);
    mail.save(naming);
}

namespace {

std::string escaped(const std::string& text) {
    std::string pattern;
    for (const char character : text) {
        if (std::string_view("\\^$.[]|()*+?{}").find(character) != std::string_view::npos)
            pattern += '\\';
        pattern += character;
    }
    return pattern;
}

}  // namespace

std::string onlyLine(const std::string& message) { return "^" + escaped(message) + "\r?\n$"; }

std::string onlyLine(const std::string& start, const std::string& end) {
    return "^" + escaped(start) + ".*" + escaped(end) + "\r?\n$";
}

std::string withLineEnds(const std::string& text) {
    std::string converted;
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] == '\n' && (index == 0 || text[index - 1] != '\r'))
            converted += TextFiles::lineEnd();
        else
            converted += text[index];
    }
    return converted;
}
