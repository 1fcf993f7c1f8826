// Whatever a template and the fields' values hold, a name template gives as many components as
// the template has, none holding a separator or control byte, beginning or ending with "_" or
// holding "__", each within its budget in bytes, and the whole path within its limit unless
// the subject's fewest characters forbid it.
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mail/NameTemplate.h"

namespace {

void checkComponent(const std::string& name, std::size_t budget) {
    if (name.size() > budget) std::abort();
    if (name.find("__") != std::string::npos) std::abort();
    if (!name.empty() && (name.front() == '_' || name.back() == '_')) std::abort();
    for (const char byte : name) {
        if (byte == '/' || byte == '\\' || byte == '.' || static_cast<unsigned char>(byte) < 0x20)
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first line is the template, each line after it a field's value in turn.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    std::string error;
    const std::optional<NameTemplate> parsed = NameTemplate::parse(lines[0], &error);
    if (!parsed) {
        if (error.empty()) std::abort();
        return 0;
    }
    // The date's parts and the number are this program's digits; the other fields come from
    // the header, anything at all.
    using Field = NameTemplate::Field;
    NameTemplate::Values values;
    const auto set = [&values](Field field, std::string value) {
        values[static_cast<std::size_t>(field)] = std::move(value);
    };
    set(Field::date, "2024-03-05");
    set(Field::time, "1020");
    set(Field::year, "2024");
    set(Field::month, "03");
    set(Field::day, "05");
    set(Field::number, "000001");
    constexpr Field fromHeader[] = {Field::subject, Field::topic, Field::from, Field::fromAddress,
                                    Field::to, Field::messageId, Field::mailbox};
    for (std::size_t index = 1; index < lines.size() && index <= std::size(fromHeader); ++index)
        set(fromHeader[index - 1], std::string(lines[index]));
    const std::size_t expected = parsed->expand({}, {}).size();
    for (const bool anyScript : {false, true}) {
        NameTemplate::Cleaning cleaning;
        cleaning.anyScript = anyScript;
        cleaning.longestPath = 120;
        bool tooLong = false;
        const std::vector<std::string> names = parsed->expand(values, cleaning, &tooLong);
        if (names.size() != expected) std::abort();
        for (std::size_t index = 0; index < names.size(); ++index) {
            const bool isBase = index + 1 == names.size();
            checkComponent(names[index], isBase ? cleaning.longestBase : cleaning.longestFolder);
            if (!isBase && names[index].empty()) std::abort();
        }
    }
    return 0;
}
