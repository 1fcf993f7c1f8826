#pragma once

#include <array>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// A name that a person chose for the message files: text with fields in braces, such as
/// "{year}/{month}/{date}_{from}_{subject}", where each "/" of the template begins a folder
/// below the output directory. The values are cleaned as subjects are, so that no value ever
/// makes a folder or leaves the output directory.
class NameTemplate {
public:
    /// What a field stands for, in the order of fieldNames.
    enum class Field {
        subject, topic, date, time, year, month, day, from, fromAddress, to, messageId,
        mailbox, number
    };
    /// The names a template writes in braces, in the order of Field.
    static constexpr std::string_view fieldNames[] = {
        "subject", "topic", "date", "time", "year", "month", "day", "from", "from_address",
        "to", "message_id", "mailbox", "number"};
    static constexpr std::size_t fieldCount = std::size(fieldNames);
    /// The text of each field of one message, by Field; a missing one is empty.
    using Values = std::array<std::string, fieldCount>;

    /// How values are cleaned and cut.
    struct Cleaning {
        /// Whether the letters, marks and digits of every script stay, as with decoded
        /// subjects; else only ASCII letters and digits do.
        bool anyScript = false;
        /// The most characters of the subject or topic; 0 for no cap but the length budget.
        std::size_t subjectLength = 0;
        /// The most bytes of a folder's name, and of a base name.
        std::size_t longestFolder = 250;
        std::size_t longestBase = 244;
        /// The most UTF-16 units of the folders and the name together, with room for a
        /// number and ".eml", that the path below the output directory may take; 0 for no
        /// limit.
        std::size_t longestPath = 0;
    };
    /// The fewest characters that the budget leaves the subject or topic.
    static constexpr std::size_t shortestSubject = 8;
    /// The name of a folder whose fields are all empty.
    static constexpr std::string_view emptyFolder = "unknown";

    /// The template written as text; nothing, with error set to a line saying why, when it
    /// names an unknown field, leaves a brace open or names a folder "." or "..".
    static std::optional<NameTemplate> parse(std::string_view text, std::string* error);

    /// Whether the template puts files in folders below the output directory.
    bool makesFolders() const { return components_.size() > 1; }
    /// Whether a field appears in the template.
    bool uses(Field field) const;
    /// The folders, then the base name without ".eml", for a message of values: each
    /// component cleaned, its runs of "_" one, none beginning or ending with "_", and within
    /// the budget of cleaning, the subject part cut first. The base name may be empty.
    /// With longestPath, the subject parts are shortened, down to their fewest characters, as
    /// far as the path needs; tooLong, if given, tells whether it still passes the limit.
    std::vector<std::string> expand(const Values& values, const Cleaning& cleaning,
                                    bool* tooLong = nullptr) const;

    /// value as a field gives it: every run of characters that a name does not keep becomes
    /// one "_", and "_" at either end goes.
    static std::string clean(std::string_view value, bool anyScript);

private:
    /// A run of the template's own text, or one field.
    struct Piece {
        bool isField = false;
        Field field = Field::subject;
        std::string text;
    };
    /// What stands between two "/" of the template.
    using Component = std::vector<Piece>;
    /// The name of component index of texts, its pieces' cleaned texts, within its budget.
    std::string nameOf(std::size_t index, std::vector<std::string>& texts,
                       const Cleaning& cleaning) const;

    std::vector<Component> components_;
};
