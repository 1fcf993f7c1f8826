#include "support/MailBuilder.h"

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
