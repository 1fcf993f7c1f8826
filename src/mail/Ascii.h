#pragma once

#include <string>
#include <string_view>

/// The letters and hex digits of ASCII whatever the locale of the process: the case in which
/// mail's own words compare (header names, months, zones, charsets, encodings) and the file
/// names of mail programs.
class Ascii {
public:
    static char lower(char byte) {
        return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
    }
    static std::string lower(std::string_view text) {
        std::string lowered(text);
        for (char& byte : lowered) byte = lower(byte);
        return lowered;
    }
    static bool equalIgnoringCase(std::string_view left, std::string_view right) {
        if (left.size() != right.size()) return false;
        for (std::size_t index = 0; index < left.size(); ++index) {
            if (lower(left[index]) != lower(right[index])) return false;
        }
        return true;
    }
    /// The value of a hex digit of either case, or -1.
    static int hexValue(char byte) {
        if (byte >= '0' && byte <= '9') return byte - '0';
        const char folded = lower(byte);
        return folded >= 'a' && folded <= 'f' ? folded - 'a' + 10 : -1;
    }
};
