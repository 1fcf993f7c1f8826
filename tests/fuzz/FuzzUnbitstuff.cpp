// Unbitstuffing removes at most the first byte of a line, and only when the rule says so; a
// start of the line that is long enough to judge gets the same answer.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "mail/Mail.h"

namespace {

// The rule, written out plainly.
bool isStuffed(const std::string& line, const Options& options) {
    if (!options.unbitstuff || line.empty() || line[0] != options.unbitstuffChar) return false;
    std::size_t position = 0;
    while (position < line.size() &&
           options.unbitstuffTargets.find(line[position]) != std::string::npos) {
        ++position;
    }
    if (position == line.size()) return false;
    const std::string pattern = options.trailingSpace ? "From " : "From";
    return line.size() - position >= pattern.size() &&
           line.compare(position, pattern.size(), pattern) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    Options options;
    options.unbitstuff = (data[0] & 1) != 0;
    options.trailingSpace = (data[0] & 2) != 0;
    options.unbitstuffChar = static_cast<char>(data[1]);
    const std::size_t targets = std::min<std::size_t>(data[2] % 8, size - 3);
    options.unbitstuffTargets.assign(reinterpret_cast<const char*>(data + 3), targets);
    const std::string line(reinterpret_cast<const char*>(data + 3 + targets), size - 3 - targets);

    const Mail mail;
    std::string_view result = line;
    mail.unbitstuffLine(result, options);
    const std::string expected = isStuffed(line, options) ? line.substr(1) : line;
    if (result != expected) std::abort();
    for (std::size_t start = 1; start < line.size(); ++start) {
        const std::string_view lineStart = std::string_view(line).substr(0, start);
        if (lineStart.front() != options.unbitstuffChar ||
            Mail::needsMoreToJudge(lineStart, options))
            continue;
        if (isStuffed(std::string(lineStart), options) != isStuffed(line, options)) std::abort();
    }
    return 0;
}
