#include "mail/SubjectDecoder.h"

#include "mail/Ascii.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <optional>
#include <vector>

// Where mail readers differ on encoded words, the rules here are those of Python's email
// package (its default policy), the reference that the tests check them against.

namespace {

bool isBlank(char byte) { return byte == ' ' || byte == '\t'; }

bool startsWithHexPair(std::string_view text) {
    return text.size() >= 2 && Ascii::hexValue(text[0]) >= 0 && Ascii::hexValue(text[1]) >= 0;
}

std::string decodeQ(std::string_view text) {
    std::string bytes;
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] == '_') {
            bytes += ' ';
        } else if (text[index] == '=' && startsWithHexPair(text.substr(index + 1))) {
            bytes += static_cast<char>(Ascii::hexValue(text[index + 1]) * 16 + Ascii::hexValue(text[index + 2]));
            index += 2;
        } else {
            bytes += text[index];
        }
    }
    return bytes;
}

int base64Value(char byte) {
    if (byte >= 'A' && byte <= 'Z') return byte - 'A';
    if (byte >= 'a' && byte <= 'z') return byte - 'a' + 26;
    if (byte >= '0' && byte <= '9') return byte - '0' + 52;
    if (byte == '+') return 62;
    if (byte == '/') return 63;
    return -1;
}

// Leniently: other bytes are skipped, missing padding is supplied, complete padding ends the
// text. A last group of a single character cannot be decoded at all: the text itself is kept.
std::string decodeB(std::string_view text) {
    std::string bytes;
    unsigned long bits = 0;
    int inGroup = 0;
    int padding = 0;
    for (const char byte : text) {
        if (byte == '=') {
            if (inGroup >= 2 && inGroup + ++padding >= 4) break;
            continue;
        }
        const int value = base64Value(byte);
        if (value < 0) continue;
        bits = (bits << 6) | static_cast<unsigned long>(value);
        if (++inGroup < 4) continue;
        bytes += {static_cast<char>(bits >> 16), static_cast<char>(bits >> 8), static_cast<char>(bits)};
        bits = 0;
        inGroup = 0;
    }
    if (inGroup == 1) return std::string(text);
    if (inGroup == 2) bytes += static_cast<char>(bits >> 4);
    if (inGroup == 3) bytes += {static_cast<char>(bits >> 10), static_cast<char>(bits >> 2)};
    return bytes;
}

// A piece of the value: text as it stands, or the bytes of encoded words in their charset.
struct Piece {
    std::string bytes;
    std::optional<std::string> charset;
    bool isWord() const { return charset.has_value(); }
};

struct EncodedWord {
    Piece piece;
    std::size_t length;
};

// The encoded word "=?charset?B-or-Q?text?=" at the start of value, if it is a valid one; end
// is where the first "?=" after the "=?" stands in value.
std::optional<EncodedWord> encodedWordAt(std::string_view value, std::size_t end) {
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view inside = value.substr(2, end - 2);
    std::size_t length = end + 2;
    // That "?=" may be the "?" after the encoding letter and the "=XX" of a Q text.
    if (inside.find('?') == inside.rfind('?') && startsWithHexPair(value.substr(end + 2))) {
        end = value.find("?=", end + 2);
        inside = value.substr(2, end == std::string_view::npos ? std::string_view::npos : end - 2);
        length = end == std::string_view::npos ? value.size() : end + 2;
    }
    const std::size_t charsetEnd = inside.find('?');
    const std::size_t encodingEnd = inside.rfind('?');
    if (charsetEnd == std::string_view::npos || encodingEnd != inside.find('?', charsetEnd + 1))
        return std::nullopt;
    const std::string_view encoding = inside.substr(charsetEnd + 1, encodingEnd - charsetEnd - 1);
    if (encoding.size() != 1 || (Ascii::lower(encoding[0]) != 'b' && Ascii::lower(encoding[0]) != 'q'))
        return std::nullopt;
    // A language after "*" (RFC 2231) says nothing of the bytes.
    const std::string_view charset = inside.substr(0, std::min(charsetEnd, inside.find('*')));
    const std::string_view text = inside.substr(encodingEnd + 1);
    return EncodedWord{{Ascii::lower(encoding[0]) == 'b' ? decodeB(text) : decodeQ(text),
                        std::string(charset)},
                       length};
}

// Whether word holds what looks like an encoded word glued to the text before it; lastClose
// is where the last "?=" of word stands.
bool holdsEncodedWord(std::string_view word, std::size_t lastClose) {
    if (lastClose == std::string_view::npos) return false;
    for (std::size_t start = word.find("=?"); start != std::string_view::npos;
         start = word.find("=?", start + 1)) {
        const std::size_t charsetEnd = word.find('?', start + 2);
        if (charsetEnd == std::string_view::npos || charsetEnd + 2 >= word.size()) return false;
        const char encoding = Ascii::lower(word[charsetEnd + 1]);
        if ((encoding == 'b' || encoding == 'q') && word[charsetEnd + 2] == '?' &&
            lastClose >= charsetEnd + 3)
            return true;
    }
    return false;
}

// The value cut into pieces. Blanks between two encoded words are dropped, and encoded words
// of one charset that meet are joined, so that a character split between them is read whole.
std::vector<Piece> piecesOf(std::string_view value) {
    std::vector<Piece> pieces;
    bool blanksAfterWord = false;
    // Where the first "?=" at or after a place of the value stands, each looked for once, so
    // that a value of many "=?" costs no more than its length. Places only grow.
    const std::string_view whole = value;
    std::size_t searchedFrom = 0;
    std::size_t close = whole.find("?=");
    auto closeFrom = [&](std::size_t from) {
        if (from < searchedFrom || (close != std::string_view::npos && from > close)) {
            searchedFrom = from;
            close = whole.find("?=", from);
        }
        return close;
    };
    // The same for the blank that ends the current word, and the last "?=" before it.
    std::size_t wordEnd = 0;
    std::size_t lastClose = std::string_view::npos;
    auto wordEndFrom = [&](std::size_t from) {
        if (from >= wordEnd) {
            wordEnd = std::min(whole.find_first_of(" \t", from), whole.size());
            lastClose = whole.substr(from, wordEnd - from).rfind("?=");
            if (lastClose != std::string_view::npos) lastClose += from;
        }
        return wordEnd;
    };
    auto addText = [&pieces](std::string_view text) {
        if (pieces.empty() || pieces.back().isWord()) pieces.push_back({});
        pieces.back().bytes.append(text);
    };
    while (!value.empty()) {
        if (isBlank(value.front())) {
            const std::size_t blanks = std::min(value.find_first_not_of(" \t"), value.size());
            blanksAfterWord = !pieces.empty() && pieces.back().isWord();
            addText(value.substr(0, blanks));
            value.remove_prefix(blanks);
            continue;
        }
        const std::size_t at = whole.size() - value.size();
        std::size_t end = wordEndFrom(at) - at;
        if (value.starts_with("=?")) {
            const std::size_t end = closeFrom(at + 2);
            if (auto word =
                    encodedWordAt(value, end == std::string_view::npos ? end : end - at)) {
                if (blanksAfterWord) pieces.pop_back();
                if (!pieces.empty() && pieces.back().isWord() &&
                    Ascii::equalIgnoringCase(*pieces.back().charset, *word->piece.charset))
                    pieces.back().bytes += word->piece.bytes;
                else
                    pieces.push_back(std::move(word->piece));
                value.remove_prefix(word->length);
                blanksAfterWord = false;
                continue;
            }
        } else if (holdsEncodedWord(value.substr(0, end),
                                    lastClose == std::string_view::npos || lastClose < at
                                        ? std::string_view::npos
                                        : lastClose - at)) {
            end = value.find("=?");
        }
        addText(value.substr(0, end));
        value.remove_prefix(end);
        blanksAfterWord = false;
    }
    return pieces;
}

// Charset names that mail uses for a larger set than the name says.
std::string converterName(std::string_view charset) {
    if (Ascii::equalIgnoringCase(charset, "gb2312")) return "GBK";
    return std::string(charset);
}

// Only a plain name reaches the converter's lookup.
bool isPlainName(std::string_view charset) {
    if (charset.empty() || charset.size() > 64) return false;
    for (const char byte : charset) {
        const bool plain = (byte >= '0' && byte <= '9') || (Ascii::lower(byte) >= 'a' && Ascii::lower(byte) <= 'z') ||
                           byte == '-' || byte == '_' || byte == '.' || byte == ':' || byte == '+';
        if (!plain) return false;
    }
    return true;
}

// Bytes of no known charset are read as UTF-8; invalid ones become U+FFFD.
icu::UnicodeString fromUtf8(const std::string& bytes) {
    icu::UnicodeString text;
    UErrorCode error = U_ZERO_ERROR;
    int32_t length = 0;
    const auto size = static_cast<int32_t>(bytes.size());
    UChar* buffer = text.getBuffer(size + 1);
    u_strFromUTF8WithSub(buffer, size + 1, &length, bytes.data(), size, 0xFFFD, nullptr, &error);
    text.releaseBuffer(U_SUCCESS(error) ? length : 0);
    return text;
}

// Raw 8-bit text that is not UTF-8 is read as windows-1252, as mail readers do.
icu::UnicodeString fromRaw(const std::string& bytes) {
    UErrorCode error = U_ZERO_ERROR;
    u_strFromUTF8(nullptr, 0, nullptr, bytes.data(), static_cast<int32_t>(bytes.size()), &error);
    if (error != U_INVALID_CHAR_FOUND) return fromUtf8(bytes);
    error = U_ZERO_ERROR;
    UConverter* converter = ucnv_open("windows-1252", &error);
    if (U_FAILURE(error)) return fromUtf8(bytes);
    icu::UnicodeString text(bytes.data(), static_cast<int32_t>(bytes.size()), converter, error);
    ucnv_close(converter);
    return U_SUCCESS(error) ? text : fromUtf8(bytes);
}

icu::UnicodeString textOf(const Piece& piece) {
    if (!piece.isWord()) return fromRaw(piece.bytes);
    if (!isPlainName(*piece.charset)) return fromUtf8(piece.bytes);
    UErrorCode error = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(converterName(*piece.charset).c_str(), &error);
    if (U_FAILURE(error)) return fromUtf8(piece.bytes);
    icu::UnicodeString text(piece.bytes.data(), static_cast<int32_t>(piece.bytes.size()), converter,
                            error);
    ucnv_close(converter);
    return U_SUCCESS(error) ? text : fromUtf8(piece.bytes);
}

}  // namespace

std::string SubjectDecoder::decode(std::string_view value) {
    // Unfolded, as RFC 5322 says: the line ends go, the blanks after them stay. A carriage
    // return elsewhere stays as today.
    std::string unfolded;
    for (std::size_t index = 0; index < value.size(); ++index) {
        if (value[index] == '\n' || value.substr(index, 2) == "\r\n") continue;
        unfolded += value[index];
    }
    icu::UnicodeString text;
    for (const Piece& piece : piecesOf(unfolded)) text += textOf(piece);
    int32_t start = 0;
    int32_t end = text.length();
    while (start < end && u_isUWhiteSpace(text.char32At(start))) start = text.moveIndex32(start, 1);
    while (end > start && u_isUWhiteSpace(text.char32At(text.moveIndex32(end, -1))))
        end = text.moveIndex32(end, -1);
    text.retainBetween(start, end);
    UErrorCode error = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(error);
    if (U_SUCCESS(error)) {
        icu::UnicodeString normalized = nfc->normalize(text, error);
        if (U_SUCCESS(error)) text = normalized;
    }
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}
