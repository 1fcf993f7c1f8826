#include "mail/MessageFields.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cstddef>
#include <iterator>

namespace {

// Reply and forward markers of the mail programs of many languages, before their colon.
constexpr std::string_view markers[] = {
    "re", "aw", "sv", "vs", "antw", "antwort", "fwd", "fw", "wg", "tr", "ref", "réf", "rif",
    "r", "i", "odp", "pd", "enc", "res", "rv", "ynt", "ilt", "vl", "atb", "továbbítás",
    "отв", "ответ", "пересл", "fwd", "απ", "σχετ", "πρθ", "השב", "הועבר", "رد", "تحويل",
    "回复", "回覆", "答复", "转发", "轉寄", "轉發", "返信", "転送", "답장", "전달", "회신"};

bool isBlank(char character) {
    return character == ' ' || character == '\t' || character == '\n' || character == '\r';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

bool isMarker(std::string_view word) {
    const icu::UnicodeString folded =
        icu::UnicodeString::fromUTF8(icu::StringPiece(word.data(), static_cast<int32_t>(word.size())));
    for (const std::string_view marker : markers) {
        const icu::UnicodeString known = icu::UnicodeString::fromUTF8(
            icu::StringPiece(marker.data(), static_cast<int32_t>(marker.size())));
        if (folded.caseCompare(known, U_FOLD_CASE_DEFAULT) == 0) return true;
    }
    return false;
}

// The length of a marker with its colon at the start of text ("Re:", "Re[2]:", "AW :",
// "回复："), or 0.
std::size_t markerLength(std::string_view text) {
    constexpr std::string_view wideColon = "\xEF\xBC\x9A";
    constexpr std::size_t longestWord = 24;
    std::size_t end = 0;
    while (end < text.size() && end <= longestWord && text[end] != ':' && text[end] != '[' &&
           text[end] != '(' && text[end] != '^' && !isBlank(text[end]) && !text.substr(end).starts_with(wideColon))
        ++end;
    if (end == 0 || end > longestWord || !isMarker(text.substr(0, end))) return 0;
    // A counter of replies: "[2]", "(2)" or "^2".
    std::size_t at = end;
    if (at < text.size() && (text[at] == '[' || text[at] == '(' || text[at] == '^')) {
        const char close = text[at] == '[' ? ']' : text[at] == '(' ? ')' : '\0';
        std::size_t digit = at + 1;
        while (digit < text.size() && text[digit] >= '0' && text[digit] <= '9') ++digit;
        if (digit == at + 1) return 0;
        if (close != '\0') {
            if (digit >= text.size() || text[digit] != close) return 0;
            ++digit;
        }
        at = digit;
    }
    while (at < text.size() && text[at] == ' ') ++at;
    if (text.substr(at).starts_with(':')) return at + 1;
    if (text.substr(at).starts_with(wideColon)) return at + wideColon.size();
    return 0;
}

// The end of the first element of an address list: its first comma outside quotes, angle
// brackets and comments.
std::size_t firstElementEnd(std::string_view value) {
    bool quoted = false;
    int comment = 0;
    bool angle = false;
    for (std::size_t index = 0; index < value.size(); ++index) {
        const char character = value[index];
        if (quoted) {
            if (character == '\\') ++index;
            else if (character == '"') quoted = false;
        } else if (comment > 0) {
            if (character == '\\') ++index;
            else if (character == '(') ++comment;
            else if (character == ')') --comment;
        } else if (character == '"') {
            quoted = true;
        } else if (character == '(') {
            ++comment;
        } else if (character == '<') {
            angle = true;
        } else if (character == '>') {
            angle = false;
        } else if (character == ',' && !angle) {
            return index;
        }
    }
    return value.size();
}

// Text without quotes and their backslashes, and without comments (kept in comments).
std::string unquoted(std::string_view text, std::string* comments) {
    std::string result;
    bool quoted = false;
    int comment = 0;
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char character = text[index];
        std::string* const into = comment > 0 ? comments : &result;
        if ((quoted || comment > 0) && character == '\\' && index + 1 < text.size()) {
            if (into) *into += text[++index];
        } else if (comment == 0 && character == '"') {
            quoted = !quoted;
        } else if (!quoted && character == '(') {
            if (comment++ > 0 && comments) *comments += character;
        } else if (!quoted && comment > 0 && character == ')') {
            if (--comment > 0 && comments) *comments += character;
        } else if (into) {
            *into += character;
        }
    }
    return result;
}

}  // namespace

MessageFields::Address MessageFields::firstAddress(std::string_view value) {
    const std::string_view element = value.substr(0, firstElementEnd(value));
    Address result;
    std::string comments;
    const std::string plain = unquoted(element, &comments);
    const std::size_t open = plain.rfind('<');
    if (open != std::string::npos) {
        const std::size_t close = plain.find('>', open);
        result.address = std::string(trimmed(std::string_view(plain).substr(
            open + 1, (close == std::string::npos ? plain.size() : close) - open - 1)));
        result.displayName = std::string(trimmed(std::string_view(plain).substr(0, open)));
    } else {
        result.address = std::string(trimmed(plain));
        result.displayName = std::string(trimmed(comments));
    }
    // A group ("team: a@b;") names its first member.
    if (const std::size_t colon = result.address.find(':'); colon != std::string::npos && open == std::string::npos)
        result.address = std::string(trimmed(std::string_view(result.address).substr(colon + 1)));
    while (!result.address.empty() && result.address.back() == ';') result.address.pop_back();
    return result;
}

std::string MessageFields::messageId(std::string_view value) {
    std::string_view id = trimmed(value);
    if (id.starts_with('<')) id.remove_prefix(1);
    if (const std::size_t close = id.find('>'); close != std::string_view::npos)
        id = id.substr(0, close);
    return std::string(trimmed(id));
}

std::string MessageFields::topic(std::string_view subject) {
    std::string_view rest = trimmed(subject);
    for (;;) {
        if (rest.starts_with('[')) {
            const std::size_t close = rest.find(']');
            if (close == std::string_view::npos) break;
            rest = trimmed(rest.substr(close + 1));
            continue;
        }
        const std::size_t length = markerLength(rest);
        if (length == 0) break;
        rest = trimmed(rest.substr(length));
    }
    return std::string(rest);
}
