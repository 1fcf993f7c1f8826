// Unbitstuffing removes at most the first byte of a line, and only when the rule says so; a
// line read in two pieces gets the same answer.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/Options.h"
#include "mail/QuotingJudge.h"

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

    std::string_view result = line;
    QuotingJudge::unbitstuffLine(result, options);
    const std::string expected = isStuffed(line, options) ? line.substr(1) : line;
    if (result != expected) std::abort();
    if (!options.unbitstuff || line.empty() || line[0] != options.unbitstuffChar) return 0;
    // Read in two pieces, cut anywhere, the line goes out the same.
    for (std::size_t cut = 1; cut < line.size(); ++cut) {
        QuotingJudge judge(options);
        judge.begin();
        const std::string_view whole = line;
        std::size_t taken = judge.take(whole.substr(0, cut));
        if (!judge.decided()) taken = cut + judge.take(whole.substr(cut));
        std::string out;
        judge.writeStart([&](const char* data, std::size_t count) { out.append(data, count); });
        out.append(whole.substr(taken));
        if (out != expected) std::abort();
    }
    return 0;
}
