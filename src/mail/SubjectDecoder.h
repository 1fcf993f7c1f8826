#pragma once

#include <string>
#include <string_view>

/// Turns the value of a Subject field into the text that mail readers show: its encoded words
/// (RFC 2047) decoded from their charsets, other 8-bit bytes read as UTF-8 (as windows-1252 where they are
/// not UTF-8, as mail readers do), trimmed and in
/// NFC. It never fails: what cannot be decoded stays as written, or becomes U+FFFD.
class SubjectDecoder {
public:
    /// The decoded text, in UTF-8, of value: the field's body after "Subject:", its lines
    /// joined with their line ends.
    static std::string decode(std::string_view value);
};
