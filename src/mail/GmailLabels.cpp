#include "mail/GmailLabels.h"

#include <unicode/unistr.h>

#include <algorithm>
#include <span>

#include "mail/Ascii.h"
#include "mail/SubjectDecoder.h"

namespace {

constexpr std::string_view fieldKey = "x-gmail-labels:";

// What Gmail means by a label of its own, whatever the account's language.
enum class Meaning {
    none, inbox, sent, drafts, spam, trash, starred, important, chat, archived, opened, unread,
    category, imap
};

struct KnownName {
    std::string_view name;
    Meaning meaning;
};

// The names Takeout gives Gmail's own labels in English, German, French, Spanish and Catalan.
constexpr KnownName knownNames[] = {
    {"Inbox", Meaning::inbox},
    {"Sent", Meaning::sent},
    {"Drafts", Meaning::drafts},
    {"Spam", Meaning::spam},
    {"Trash", Meaning::trash},
    {"Starred", Meaning::starred},
    {"Important", Meaning::important},
    {"Chat", Meaning::chat},
    {"Archived", Meaning::archived},
    {"Opened", Meaning::opened},
    {"Unread", Meaning::unread},

    {"Posteingang", Meaning::inbox},
    {"Gesendet", Meaning::sent},
    {"Entwürfe", Meaning::drafts},
    {"Papierkorb", Meaning::trash},
    {"Markiert", Meaning::starred},
    {"Wichtig", Meaning::important},
    {"Archiviert", Meaning::archived},
    {"Geöffnet", Meaning::opened},
    {"Ungelesen", Meaning::unread},

    {"Boîte de réception", Meaning::inbox},
    {"Messages envoyés", Meaning::sent},
    {"Envoyés", Meaning::sent},
    {"Brouillons", Meaning::drafts},
    {"Corbeille", Meaning::trash},
    {"Suivis", Meaning::starred},
    {"Archivé", Meaning::archived},
    {"Archivés", Meaning::archived},
    {"Ouvert", Meaning::opened},
    {"Ouverts", Meaning::opened},
    {"Non lu", Meaning::unread},
    {"Non lus", Meaning::unread},

    {"Recibidos", Meaning::inbox},
    {"Enviados", Meaning::sent},
    {"Borradores", Meaning::drafts},
    {"Papelera", Meaning::trash},
    {"Destacados", Meaning::starred},
    {"Importante", Meaning::important},
    {"Archivado", Meaning::archived},
    {"Archivados", Meaning::archived},
    {"Abierto", Meaning::opened},
    {"Abiertos", Meaning::opened},
    {"No leído", Meaning::unread},
    {"No leídos", Meaning::unread},

    {"Safata d'entrada", Meaning::inbox},
    {"Enviats", Meaning::sent},
    {"Esborranys", Meaning::drafts},
    {"Correu brossa", Meaning::spam},
    {"Paperera", Meaning::trash},
    {"Destacats", Meaning::starred},
    {"Xat", Meaning::chat},
    {"Arxivat", Meaning::archived},
    {"Arxivats", Meaning::archived},
    {"Obert", Meaning::opened},
    {"Oberts", Meaning::opened},
    {"No llegit", Meaning::unread},
    {"No llegits", Meaning::unread},
};

// Labels that begin so are tabs ("Category Social") and IMAP keywords ("IMAP_$NotJunk").
constexpr KnownName knownPrefixes[] = {
    {"Category ", Meaning::category},
    {"Kategorie ", Meaning::category},
    {"Catégorie ", Meaning::category},
    {"Categoría ", Meaning::category},
    {"Categoria ", Meaning::category},
    {"IMAP_", Meaning::imap},
};

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
}

// Most labels are ASCII, and ICU is spared for them.
std::string folded(std::string_view text) {
    if (isAscii(text)) return Ascii::lower(text);
    std::string result;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
        .foldCase()
        .toUTF8String(result);
    return result;
}

struct FoldedName {
    std::string name;
    Meaning meaning;
};

std::vector<FoldedName> foldedAll(std::span<const KnownName> known) {
    std::vector<FoldedName> result;
    for (const KnownName& each : known) result.push_back({folded(each.name), each.meaning});
    return result;
}

Meaning meaningOf(std::string_view label) {
    // Folded once for the run.
    static const std::vector<FoldedName> names = foldedAll(knownNames);
    static const std::vector<FoldedName> prefixes = foldedAll(knownPrefixes);
    const std::string key = folded(label);
    for (const FoldedName& known : prefixes) {
        if (key.starts_with(known.name)) return known.meaning;
    }
    for (const FoldedName& known : names) {
        if (key == known.name) return known.meaning;
    }
    return Meaning::none;
}

// The field as SubjectDecoder gives it, without it where the field is plain ASCII, as it
// most often is: no encoded word, nothing to normalize, only line ends to drop and blanks to
// trim.
std::string decodedField(std::string_view value) {
    if (!isAscii(value) || value.find("=?") != std::string_view::npos)
        return SubjectDecoder::decode(value);
    std::string text;
    for (std::size_t index = 0; index < value.size(); ++index) {
        if (value[index] == '\n' || value.substr(index, 2) == "\r\n") continue;
        text += value[index];
    }
    constexpr std::string_view whiteSpace = " \t\n\v\f\r";
    const std::size_t start = text.find_first_not_of(whiteSpace);
    if (start == std::string::npos) return {};
    return text.substr(start, text.find_last_not_of(whiteSpace) - start + 1);
}

// One label of the decoded field, from its start: a quoted one ends at its closing quote,
// where "" and a backslash before any character stand for that character, as Python's csv
// module reads them; an unquoted one at the next comma. Blanks before a label (a continued
// line's among them) are not its own.
std::string takeLabel(std::string_view& text) {
    const std::size_t start = std::min(text.find_first_not_of(" \t"), text.size());
    text.remove_prefix(start);
    std::string label;
    bool quoted = !text.empty() && text.front() == '"';
    if (quoted) text.remove_prefix(1);
    while (!text.empty()) {
        const char byte = text.front();
        text.remove_prefix(1);
        if (!quoted && byte == ',') break;
        if (quoted && byte == '\\' && !text.empty()) {
            label += text.front();
            text.remove_prefix(1);
        } else if (quoted && byte == '"') {
            if (text.starts_with('"')) {
                label += '"';
                text.remove_prefix(1);
            } else {
                // What follows the closing quote up to the comma still belongs to the label.
                quoted = false;
            }
        } else {
            label += byte;
        }
    }
    return label;
}

}  // namespace

// The whole field is decoded before it is cut: Takeout may write all of it as one encoded
// word, commas and all.
std::vector<std::string> GmailLabels::parse(std::string_view value) {
    const std::string decoded = decodedField(value);
    std::vector<std::string> labels;
    std::string_view text = decoded;
    while (!text.empty()) {
        std::string label = takeLabel(text);
        if (!label.empty() && std::find(labels.begin(), labels.end(), label) == labels.end())
            labels.push_back(std::move(label));
    }
    return labels;
}

GmailLabels::Kind GmailLabels::kindOf(std::string_view label) {
    switch (meaningOf(label)) {
        case Meaning::none:
            return Kind::user;
        case Meaning::inbox:
            return Kind::inbox;
        case Meaning::sent:
            return Kind::sent;
        case Meaning::drafts:
            return Kind::drafts;
        case Meaning::spam:
        case Meaning::trash:
        case Meaning::starred:
        case Meaning::important:
        case Meaning::chat:
        case Meaning::archived:
            return Kind::system;
        case Meaning::opened:
        case Meaning::unread:
        case Meaning::category:
        case Meaning::imap:
            return Kind::state;
    }
    return Kind::user;
}

std::vector<std::string> GmailLabels::folders(const std::vector<std::string>& labels) {
    std::vector<std::pair<Kind, std::string>> kinds;
    for (const std::string& label : labels) {
        const Kind kind = kindOf(label);
        if (kind != Kind::state) kinds.emplace_back(kind, label);
    }
    std::stable_sort(kinds.begin(), kinds.end(),
                     [](const auto& left, const auto& right) { return left.first < right.first; });
    std::vector<std::string> result;
    for (auto& [kind, label] : kinds) result.push_back(std::move(label));
    return result;
}

std::vector<std::string> GmailLabels::folderPath(std::string_view label) {
    std::vector<std::string> parts;
    for (;;) {
        const std::size_t slash = label.find('/');
        parts.emplace_back(label.substr(0, slash));
        if (slash == std::string_view::npos) return parts;
        label.remove_prefix(slash + 1);
    }
}

bool GmailLabels::names(std::string_view name, std::string_view label) {
    if (folded(name) == folded(label)) return true;
    const Meaning meaning = meaningOf(name);
    // Tabs and keywords are told apart by the rest of their names, not by their kind.
    return meaning != Meaning::none && meaning != Meaning::category && meaning != Meaning::imap &&
           meaning == meaningOf(label);
}

std::vector<std::string> GmailLabels::listOf(std::string_view list) {
    std::vector<std::string> result;
    while (!list.empty()) {
        std::string name = takeLabel(list);
        if (!name.empty()) result.push_back(std::move(name));
    }
    return result;
}

void GmailLabels::readHeader(std::string_view text, bool startsLine) {
    if (state_ == State::after) return;
    if (startsLine) {
        const bool continues = !text.empty() && (text.front() == ' ' || text.front() == '\t');
        if (state_ == State::inField && !continues) {
            state_ = State::after;
            return;
        }
        if (state_ == State::before) {
            if (!Ascii::equalIgnoringCase(text.substr(0, fieldKey.size()), fieldKey)) return;
            state_ = State::inField;
            text.remove_prefix(fieldKey.size());
        } else if (field_.size() < mostFieldBytes) {
            field_ += '\n';
        }
    }
    if (state_ != State::inField) return;
    field_.append(text.substr(0, mostFieldBytes - std::min(mostFieldBytes, field_.size())));
}

bool GmailLabels::carriesAny(const std::vector<std::string>& names) const {
    if (names.empty() || state_ == State::before) return false;
    for (const std::string& label : labels()) {
        for (const std::string& name : names) {
            if (GmailLabels::names(name, label)) return true;
        }
    }
    return false;
}
