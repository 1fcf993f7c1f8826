#pragma once

#include <string>
#include <string_view>

/// The parts of header fields that name templates use, read from the fields' text as written
/// (folded lines joined by line feeds). Never fails: what cannot be read is empty.
class MessageFields {
public:
    /// One address of an address field.
    struct Address {
        /// The display name as written, without its quotes; may hold encoded words.
        std::string displayName;
        /// The address itself, "local@domain".
        std::string address;
    };

    /// The first address of a From, To or Cc field: "Name <a@b>", "\"Last, First\" <a@b>",
    /// "a@b (Name)" or a bare "a@b".
    static Address firstAddress(std::string_view value);
    /// The identifier of a Message-ID field, without its angle brackets.
    static std::string messageId(std::string_view value);
    /// The subject without the reply and forward markers in front ("Re:", "AW:", "Fwd:",
    /// "回复:" and many more, in any case, with counters such as "Re[2]:") and without list
    /// tags in brackets ("[dev-list]"), however many and in whichever order.
    static std::string topic(std::string_view subject);
};
