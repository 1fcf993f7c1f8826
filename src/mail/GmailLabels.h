#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

/// The Gmail labels of a message, from its first "X-Gmail-Labels:" field as Google Takeout
/// writes it: labels separated by commas, a label that holds a comma or a quote in double
/// quotes, encoded words (RFC 2047) for other scripts, nested labels joined with "/". Tells
/// the labels that Gmail shows as folders from states and tabs, in the languages Takeout
/// writes them in. Takes the header as the splitter streams it, in pieces of lines.
class GmailLabels {
public:
    /// What a label is, in the order in which folder labels are taken: a message goes first to
    /// the folder of its lowest kind. state is never a folder.
    enum class Kind { inbox, sent, drafts, user, system, state };

    /// How much of the field is kept: more than any account's labels take.
    static constexpr std::size_t mostFieldBytes = 64 * 1024;

    /// The labels of a field's value (after "X-Gmail-Labels:", its lines joined with their
    /// line ends), decoded, in the order written, each once; empty labels are none.
    static std::vector<std::string> parse(std::string_view value);
    /// The kind of a decoded label.
    static Kind kindOf(std::string_view label);
    /// Of labels, the folder labels, in the order a message goes to them.
    static std::vector<std::string> folders(const std::vector<std::string>& labels);
    /// The folders from the output directory down to a label's own: its parts between "/",
    /// as written, an empty part among them.
    static std::vector<std::string> folderPath(std::string_view label);
    /// Whether label is the one that name names: the same text but for case, or the same
    /// system label or state in another language ("Trash" and "Papierkorb").
    static bool names(std::string_view name, std::string_view label);
    /// The names of a comma-separated list, as --skip-labels takes it.
    static std::vector<std::string> listOf(std::string_view list);

    /// Takes the text of a header line, or of a piece of it, without its line end.
    void readHeader(std::string_view text, bool startsLine);
    /// The labels of the header read so far (see parse).
    std::vector<std::string> labels() const { return parse(field_); }
    /// Whether the header read so far gives the message one of the labels that names name.
    bool carriesAny(const std::vector<std::string>& names) const;

private:
    enum class State { before, inField, after };
    State state_ = State::before;
    // The first field's value as written, its lines joined with line feeds.
    std::string field_;
};
