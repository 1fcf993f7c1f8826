/*
 * Turns a template into a list of components, one for each folder and one for the base name, and
 * fills them with the values of a message. parse() splits the text into literal and field pieces;
 * expand() cleans each piece's text, has nameOf() join and shorten every component to its byte
 * budget, and then shortens subject parts again if the whole path is too long. The cleaned texts
 * stay parallel to the pieces throughout, and nameOf() shortens them in place, so the path step
 * starts from what the byte budget left.
 */
#include "mail/NameTemplate.h"

#include <algorithm>
#include <limits>

#include "mail/Graphemes.h"
#include "mail/Sanitizer.h"

namespace {

using Field = NameTemplate::Field;

// Fields whose text this program writes itself, in digits and "-", kept as they are.
bool isMadeHere(Field field) {
    // expand() takes these values without clean(), so whoever fills Values must supply text that
    // is already fit for a name.
    return field == Field::date || field == Field::time || field == Field::year ||
           field == Field::month || field == Field::day || field == Field::number;
}

bool isSubjectPart(Field field) { return field == Field::subject || field == Field::topic; }

// Every run of "_" becomes one, and "_" at either end goes.
std::string tidied(std::string_view text) {
    // "__a__b_" becomes "a_b". Since runs are already collapsed, at most one "_" is left at the
    // end to remove.
    std::string result;
    for (const char character : text) {
        if (character == '_' && (result.empty() || result.back() == '_')) continue;
        result += character;
    }
    if (!result.empty() && result.back() == '_') result.pop_back();
    return result;
}

// The template's own text keeps "-" too, as the date's does, so that "{date}-{subject}" reads.
std::string cleanLiteral(std::string_view text, bool anyScript) {
    std::string result;
    std::size_t start = 0;
    // Runs one step past the end so that the part after the last "-" is added too. Without
    // anyScript, "a-b c" is cleaned as "a" and "b c" and gives "a-b_c".
    for (std::size_t index = 0; index <= text.size(); ++index) {
        if (index < text.size() && text[index] != '-') continue;
        std::string part = anyScript ? Sanitizer::ofText(text.substr(start, index - start),
                                                         std::numeric_limits<std::size_t>::max())
                                     : std::string();
        if (!anyScript) {
            for (const char byte : text.substr(start, index - start)) {
                if (Sanitizer::keeps(static_cast<unsigned char>(byte)))
                    part += byte;
                else if (part.empty() || part.back() != '_')
                    part += '_';
            }
        }
        result += part;
        if (index < text.size()) result += '-';
        start = index + 1;
    }
    return result;
}

}  // namespace

// error is written only on failure, and must then point to a string. A "}" outside a field is
// ordinary text.
std::optional<NameTemplate> NameTemplate::parse(std::string_view text, std::string* error) {
    NameTemplate result;
    result.components_.emplace_back();
    std::string literal;
    const auto endLiteral = [&] {
        // A literal piece carries Field::subject only as a filler, so isField has to be tested
        // before field is read.
        if (!literal.empty()) result.components_.back().push_back({false, Field::subject, literal});
        literal.clear();
    };
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char character = text[index];
        if (character == '/') {
            endLiteral();
            result.components_.emplace_back();
            continue;
        }
        if (character != '{') {
            literal += character;
            continue;
        }
        const std::size_t close = text.find('}', index);
        if (close == std::string_view::npos) {
            *error = "--name: a brace is not closed: " + std::string(text);
            return std::nullopt;
        }
        // The name is whatever stands before the next "}", so "{}" and "{a/b}" are reported as
        // unknown fields, not split into folders.
        const std::string_view name = text.substr(index + 1, close - index - 1);
        const auto found = std::find(std::begin(fieldNames), std::end(fieldNames), name);
        if (found == std::end(fieldNames)) {
            *error = "--name: unknown field {" + std::string(name) + "}";
            return std::nullopt;
        }
        endLiteral();
        // The position in fieldNames is the enum value, so the two lists must keep the same order.
        result.components_.back().push_back(
            {true, static_cast<Field>(found - std::begin(fieldNames)), {}});
        // The loop's own increment then steps past the closing brace.
        index = close;
    }
    endLiteral();
    // A leading, doubled or trailing "/" makes no folder; "." and ".." would leave one.
    std::erase_if(result.components_, [](const Component& component) { return component.empty(); });
    for (const Component& component : result.components_) {
        if (component.size() == 1 && !component[0].isField &&
            (component[0].text == "." || component[0].text == "..")) {
            *error = "--name: a folder may not be \".\" or \"..\": " + std::string(text);
            return std::nullopt;
        }
    }
    if (result.components_.empty()) {
        *error = "--name: the template is empty";
        return std::nullopt;
    }
    return result;
}

bool NameTemplate::uses(Field field) const {
    for (const Component& component : components_) {
        for (const Piece& piece : component) {
            if (piece.isField && piece.field == field) return true;
        }
    }
    return false;
}

// Without anyScript each byte is judged alone, so a character of several UTF-8 bytes gives several
// "_", which tidied() merges into one. The limit passed with anyScript is the largest there is, as
// the cuts are made later.
std::string NameTemplate::clean(std::string_view value, bool anyScript) {
    if (anyScript) return tidied(Sanitizer::ofText(value, std::numeric_limits<std::size_t>::max()));
    std::string name;
    for (const char byte : value) name += Sanitizer::keeps(static_cast<unsigned char>(byte)) ? byte : '_';
    return tidied(name);
}

std::vector<std::string> NameTemplate::expand(const Values& values, const Cleaning& cleaning,
                                              bool* tooLong) const {
    std::vector<std::vector<std::string>> texts;
    for (const Component& component : components_) {
        std::vector<std::string>& pieces = texts.emplace_back();
        for (const Piece& piece : component) {
            if (!piece.isField) {
                pieces.push_back(cleanLiteral(piece.text, cleaning.anyScript));
                continue;
            }
            const std::string& value = values[static_cast<std::size_t>(piece.field)];
            std::string text = isMadeHere(piece.field) ? value : clean(value, cleaning.anyScript);
            // tidied() runs again after the cut, which may end on a "_": "Hello_world" cut to 6
            // characters is "Hello_" and becomes "Hello".
            if (isSubjectPart(piece.field) && cleaning.subjectLength > 0)
                text = tidied(Graphemes::cut(text, cleaning.subjectLength));
            pieces.push_back(std::move(text));
        }
    }
    std::vector<std::string> names;
    for (std::size_t index = 0; index < components_.size(); ++index)
        names.push_back(nameOf(index, texts[index], cleaning));
    // The separators between folders, then the room of a number and ".eml".
    constexpr std::size_t numberAndSuffix = 9;
    // Measures names as they stand at each call, so every shortening counts at once. parse()
    // returns no template without components, which keeps names.size() - 1 from wrapping.
    const auto pathLength = [&names] {
        std::size_t units = names.size() - 1 + numberAndSuffix;
        for (const std::string& name : names) units += Graphemes::utf16Length(name);
        return units;
    };
    // Where programs open only short paths, the subject gives way, the name's first.
    for (std::size_t index = components_.size(); index-- > 0 && cleaning.longestPath > 0;) {
        // Goes from the base name back to the first folder, and stops cutting as soon as the path
        // fits.
        for (std::size_t piece = 0; piece < texts[index].size(); ++piece) {
            const std::size_t length = pathLength();
            if (length <= cleaning.longestPath) break;
            const Piece& source = components_[index][piece];
            if (!source.isField || !isSubjectPart(source.field)) continue;
            std::string& text = texts[index][piece];
            const std::size_t units = Graphemes::utf16Length(text);
            const std::size_t floor = Graphemes::utf16Length(Graphemes::cut(text, shortestSubject));
            // With a limit of 100, a path of 110 and a subject of 40 units, 30 are kept. A subject
            // shorter than the excess gives 0 here, and floor then decides; floor is the whole
            // text when it has no more than shortestSubject characters.
            const std::size_t keep = units - std::min(units, length - cleaning.longestPath);
            text = tidied(Graphemes::cutToUtf16(text, std::max(floor, keep)));
            names[index] = nameOf(index, texts[index], cleaning);
        }
    }
    // The path can still be too long here, because literals, other fields and the fewest
    // characters of the subject are not given up for it.
    if (tooLong) *tooLong = cleaning.longestPath > 0 && pathLength() > cleaning.longestPath;
    return names;
}

// texts must hold one text for each piece of component index.
std::string NameTemplate::nameOf(std::size_t index, std::vector<std::string>& texts,
                                 const Cleaning& cleaning) const {
    const bool isBase = index + 1 == components_.size();
    const std::size_t budget = isBase ? cleaning.longestBase : cleaning.longestFolder;
    const auto joined = [&texts] {
        std::string whole;
        for (const std::string& text : texts) whole += text;
        return tidied(whole);
    };
    std::string name = joined();
    // Over the budget the subject gives way first, down to its fewest characters, then the
    // longest of the other fields, as far.
    const auto giveWay = [&](std::size_t piece) {
        std::string& text = texts[piece];
        const std::size_t floor = Graphemes::cut(text, shortestSubject).size();
        // Called only while name is longer than budget, or this would wrap. With a budget of 244,
        // a name of 300 bytes and a subject of 200, over is 56 and 144 bytes are kept.
        const std::size_t over = name.size() - budget;
        const std::size_t keep = text.size() - std::min(over, text.size());
        text = tidied(Graphemes::cutToBytes(text, std::max(floor, keep)));
        name = joined();
    };
    const Component& pieces = components_[index];
    for (std::size_t piece = 0; piece < texts.size() && name.size() > budget; ++piece) {
        if (pieces[piece].isField && isSubjectPart(pieces[piece].field)) giveWay(piece);
    }
    while (name.size() > budget) {
        // texts.size() stands for no field found. Among equally long fields the first is cut, and
        // dates and numbers take part as well.
        std::size_t longest = texts.size();
        for (std::size_t piece = 0; piece < texts.size(); ++piece) {
            if (!pieces[piece].isField || isSubjectPart(pieces[piece].field)) continue;
            if (longest == texts.size() || texts[piece].size() > texts[longest].size())
                longest = piece;
        }
        const std::size_t before = name.size();
        if (longest < texts.size()) giveWay(longest);
        // Without this the loop would not end once the longest field is down to its floor, or when
        // the component has no such field.
        if (name.size() == before) break;
    }
    // The last resort cuts the joined name from its end, whatever piece stands there, literals
    // included; texts keeps its longer form.
    if (name.size() > budget) name = tidied(Graphemes::cutToBytes(name, budget));
    // A folder needs some name, while an empty base name is handed back for the caller to deal
    // with.
    if (name.empty() && !isBase) name = emptyFolder;
    return name;
}
