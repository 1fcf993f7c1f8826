#pragma once

#include <cstddef>
#include <string>

/// What a message's name and file take from its header beyond the sanitized subject.
struct NamingRule {
    /// Whether names come from the subject as mail programs show it, decoded, in any script.
    bool decodeSubjects = false;
    /// Whether names begin with the message's date and time, "YYYY-MM-DD_HHMM_".
    bool datePrefix = false;
    /// Whether each file's modification and access time is its message's date.
    bool messageTimes = false;
    /// The template that names the files instead of the subject ("{date}_{subject}"), with
    /// "/" between folders; empty for the subject's names.
    std::string nameTemplate;
    /// The most characters of the subject in a name; 0 for the usual caps.
    std::size_t subjectLength = 0;
    /// Whether names are written in ASCII, of the decoded subject transliterated.
    bool asciiNames = false;
};
