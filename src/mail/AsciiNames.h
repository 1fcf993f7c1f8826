#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class Transliterator;
U_NAMESPACE_END

/// Text of any script written in ASCII letters ("Grüße" as "Grusse", "Привет" as "Privet",
/// Chinese and Japanese in a romanisation), by ICU's transliterators, for names that tools and
/// shares which know only ASCII can hold. Made once for a run; safe to use from any thread.
class AsciiNames {
public:
    /// Fails with a line when ICU has not the transliterators' rules.
    AsciiNames();
    /// Defined where ICU's transliterator is whole.
    ~AsciiNames();
    AsciiNames(AsciiNames&&) noexcept;

    /// text, UTF-8, in ASCII as far as the rules reach; what they leave stays as it was.
    std::string of(std::string_view text) const;

private:
    std::unique_ptr<const icu::Transliterator> transliterator_;
};
