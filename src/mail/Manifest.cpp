#include "mail/Manifest.h"

#include <cstdio>

#include "mail/MessageDate.h"
#include "mail/SubjectDecoder.h"
#include "platform/Fatal.h"

namespace {

// Rows wait until this many bytes of them can go in one write: one write per row cost the
// thread that names files in order more than the rest of its work.
constexpr std::size_t batchBytes = 64 * 1024;

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// The length of the UTF-8 sequence at the start of text, or 0 where it is none (overlong
// forms, surrogates and values past U+10FFFF included).
std::size_t sequenceLength(std::string_view text) {
    const auto byte = [&](std::size_t index) { return static_cast<unsigned char>(text[index]); };
    const unsigned char first = byte(0);
    if (first < 0x80) return 1;
    std::size_t length = first >= 0xC2 && first <= 0xDF   ? 2
                         : first >= 0xE0 && first <= 0xEF ? 3
                         : first >= 0xF0 && first <= 0xF4 ? 4
                                                          : 0;
    if (length == 0 || text.size() < length) return 0;
    for (std::size_t index = 1; index < length; ++index) {
        if ((byte(index) & 0xC0) != 0x80) return 0;
    }
    const unsigned char second = byte(1);
    if ((first == 0xE0 && second < 0xA0) || (first == 0xED && second > 0x9F) ||
        (first == 0xF0 && second < 0x90) || (first == 0xF4 && second > 0x8F))
        return 0;
    return length;
}

// Days since 1970-01-01 to a civil date, after Howard Hinnant's algorithm.
void civilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

}  // namespace

Manifest::Manifest(std::unique_ptr<NewFile> file, std::string name,
                   boost::filesystem::path outputDir)
    : file_(std::move(file)), name_(std::move(name)), outputDir_(std::move(outputDir)) {
    // ICU makes its normalizer on first use: made here, before writer threads decode subjects.
    SubjectDecoder::decode("");
    // The header row goes at once: an output that cannot take it fails before any message.
    waiting_.append(columns).append("\r\n");
    writeWaiting();
}

std::string Manifest::field(std::string_view text) {
    std::string valid;
    valid.reserve(text.size());
    bool quoted = false;
    while (!text.empty()) {
        const std::size_t length = sequenceLength(text);
        if (length == 0) {
            valid += replacement;
            text.remove_prefix(1);
            continue;
        }
        const char first = text.front();
        quoted = quoted || first == ',' || first == '"' || first == '\r' || first == '\n';
        if (first == '"') valid += '"';
        valid.append(text.substr(0, length));
        text.remove_prefix(length);
    }
    return quoted ? "\"" + valid + "\"" : valid;
}

std::string Manifest::utcText(std::int64_t seconds) {
    const std::int64_t days = (seconds >= 0 ? seconds : seconds - 86399) / 86400;
    const std::int64_t inDay = seconds - days * 86400;
    std::int64_t year;
    unsigned month;
    unsigned day;
    civilFromDays(days, year, month, day);
    char text[48];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02d:%02d:%02dZ",
                  static_cast<long long>(year), month, day, static_cast<int>(inDay / 3600),
                  static_cast<int>(inDay / 60 % 60), static_cast<int>(inDay % 60));
    return text;
}

// The decoding happens on a writer where the run has them, else on the thread that names the
// file, never on the one that reads.
void Manifest::prepare(ManifestRow& row) {
    if (row.prepared) return;
    const HeaderRecord& header = row.header;
    const std::optional<std::int64_t> date = MessageDate::ofField(header.date);
    row.fields = field(header.messageId) + ',' + field(header.date) + ',' +
                 (date ? utcText(*date) : std::string()) + ',' + field(header.from) + ',' +
                 field(header.to) + ',' + field(SubjectDecoder::decode(header.subject)) + ',' +
                 field(row.labels);
    row.prepared = true;
}

// A file's path begins with the output directory's, as the run made it: its rest is cut off
// as text, where the general way takes every component apart, on the thread that names files.
std::string Manifest::relative(const boost::filesystem::path& path) const {
    const auto& text = path.native();
    const auto& directory = outputDir_.native();
    if (text.size() > directory.size() && text.compare(0, directory.size(), directory) == 0 &&
        (text[directory.size()] == '/' ||
         text[directory.size()] == boost::filesystem::path::preferred_separator))
        return boost::filesystem::path(text.substr(directory.size() + 1)).generic_string();
    return path.lexically_relative(outputDir_).generic_string();
}

void Manifest::write(ManifestRow& row) {
    prepare(row);
    const std::string path = row.path.empty() ? std::string() : relative(row.path);
    std::string line;
    for (const std::string_view value :
         {std::string_view(path), std::string_view(row.status), std::string_view(row.mailbox)}) {
        line += field(value);
        line += ',';
    }
    // A mailbox's own row, for a failure of the whole mailbox, has no number and no offset.
    line += (row.number > 0 ? std::to_string(row.number) + ',' + std::to_string(row.offset)
                            : std::string(",")) +
            ',' +
            (row.size ? std::to_string(*row.size) : std::string()) + ',' + row.sha256 + ',';
    line += row.fields;
    line += "\r\n";
    const std::lock_guard<std::mutex> guard(lock_);
    waiting_ += line;
    if (waiting_.size() >= batchBytes) writeWaiting();
}

void Manifest::flush() {
    const std::lock_guard<std::mutex> guard(lock_);
    if (!waiting_.empty()) writeWaiting();
}

// The rows are one write, so a run that dies leaves none cut in two; only a kill during that
// write may cut its last row, where the kernel stops between two pages.
void Manifest::writeWaiting() {
    const bool written = file_->write(waiting_.data(), waiting_.size());
    waiting_.clear();
    if (!written) throw Failure("Could not write file " + name_ + ": " + file_->errorText());
}
