#pragma once

/// What a message's name and file take from its header beyond the sanitized subject.
struct NamingRule {
    /// Whether names come from the subject as mail programs show it, decoded, in any script.
    bool decodeSubjects = false;
    /// Whether names begin with the message's date and time, "YYYY-MM-DD_HHMM_".
    bool datePrefix = false;
    /// Whether each file's modification and access time is its message's date.
    bool messageTimes = false;
};
