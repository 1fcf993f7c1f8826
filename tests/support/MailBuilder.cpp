#include "support/MailBuilder.h"

#include "mail/Mail.h"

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

void saveInto(const boost::filesystem::path& outputDir, LineQueue lines) {
    long counter = 1;
    TakenNames taken;
    Mail mail(lines, Options());
    mail.save(outputDir, counter, taken);
}
