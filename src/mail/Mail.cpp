#include "mail/Mail.h"

#include <iomanip>
#include <sstream>

#include <boost/filesystem/operations.hpp>

#include "driver/Fatal.h"

namespace {

constexpr std::size_t longestSubject = 27;
constexpr std::size_t longestNumberedSubject = 23;
constexpr int collisionNumberWidth = 4;
constexpr int noSubjectCounterWidth = 6;

// A line of only a carriage return ends the header too: mailboxes with CRLF line ends keep
// that byte where text files are not translated.
bool endsHeader(std::string_view line) { return line.empty() || line == "\r"; }

// Byte classes of the C locale, whatever locale the process may be in.
bool isAsciiLetterOrDigit(unsigned char byte) {
    return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= 'a' && byte <= 'z');
}

bool isSpace(unsigned char byte) { return byte == ' ' || (byte >= '\t' && byte <= '\r'); }

unsigned char toUpper(unsigned char byte) {
    return byte >= 'a' && byte <= 'z' ? static_cast<unsigned char>(byte - 'a' + 'A') : byte;
}

bool startsWithIgnoringCase(std::string_view line, std::string_view key) {
    if (line.size() < key.size()) return false;
    for (std::size_t index = 0; index < key.size(); ++index) {
        if (toUpper(line[index]) != toUpper(key[index])) return false;
    }
    return true;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

// The one place that turns a base name into the path of its message file.
boost::filesystem::path messagePath(const boost::filesystem::path& outputDir,
                                    const std::string& baseName) {
    return outputDir / (baseName + ".eml");
}

// Only a path at which nothing exists is taken as free; a link counts as taken wherever it
// points. A query that fails counts as free, so that creating the file reports the problem.
bool isFree(const boost::filesystem::path& outputDir, const std::string& baseName) {
    boost::system::error_code error;
    const auto type =
        boost::filesystem::symlink_status(messagePath(outputDir, baseName), error).type();
    return type == boost::filesystem::file_not_found || type == boost::filesystem::status_error;
}

}  // namespace

Mail::Mail(LineQueue& pending, const Options& options) { splitLines(pending, options); }

void Mail::add(LineQueue& more, const Options& options) { splitLines(more, options); }

void Mail::splitLines(LineQueue& pending, const Options& options) {
    if (inHeader_) {
        std::size_t headerLines = pending.size();
        for (std::size_t index = 0; index < pending.size(); ++index) {
            if (endsHeader(pending[index])) {
                headerLines = index + 1;
                inHeader_ = false;
                break;
            }
        }
        header.append(pending.splitFront(headerLines));
    }
    const std::size_t firstNew = body.size();
    body.append(std::move(pending));
    if (!options.unbitstuff) return;
    for (std::size_t index = firstNew; index < body.size(); ++index) {
        std::string_view line = body[index];
        const std::size_t before = line.size();
        unbitstuffLine(line, options);
        body.dropLeadingBytes(index, before - line.size());
    }
}

std::string Mail::getHeader(std::string_view key) const {
    for (std::size_t index = 0; index < header.size(); ++index) {
        const std::string_view line = header[index];
        if (startsWithIgnoringCase(line, key)) return std::string(trim(line.substr(key.size())));
    }
    return {};
}

void Mail::unbitstuffLine(std::string_view& line, const Options& options) const {
    if (!options.unbitstuff) return;
    const std::string_view pattern = options.trailingSpace ? "From " : "From";
    if (line.empty() || line.front() != options.unbitstuffChar) return;
    const std::size_t patternStart = line.find_first_not_of(options.unbitstuffTargets);
    if (patternStart == std::string_view::npos) return;
    if (line.substr(patternStart, pattern.size()) == pattern) line.remove_prefix(1);
}

void Mail::sanitize(std::string& text) const {
    std::size_t kept = 0;
    bool afterReplacement = false;
    for (const char byte : text) {
        if (isAsciiLetterOrDigit(byte)) {
            text[kept++] = byte;
            afterReplacement = false;
        } else if (!afterReplacement) {
            text[kept++] = '_';
            afterReplacement = true;
        }
    }
    text.resize(kept);
}

std::string Mail::makeFileName(std::string subject, boost::filesystem::path outputDir,
                               long& noSubjectCounter, TakenNames& takenNames) const {
    if (subject.empty()) {
        for (;;) {
            std::string candidate =
                "no_subject" + toString(noSubjectCounter++, noSubjectCounterWidth);
            if (isFree(outputDir, candidate)) return candidate;
        }
    }
    if (subject.size() > longestSubject) subject.resize(longestSubject);
    if (!takenNames.contains(subject)) {
        takenNames.insert(subject);
        if (isFree(outputDir, subject)) return subject;
    }
    if (subject.size() > longestNumberedSubject) subject.resize(longestNumberedSubject);
    for (;;) {
        std::string candidate =
            subject + toString(takenNames.firstUnknownNumber(subject), collisionNumberWidth);
        takenNames.takeNumber(subject);
        if (isFree(outputDir, candidate)) return candidate;
    }
}

template <typename Integer>
std::string Mail::toString(const Integer& value, int width) const {
    std::ostringstream text;
    text << std::setfill('0') << std::setw(width) << value;
    return text.str();
}

template std::string Mail::toString<int>(const int&, int) const;
template std::string Mail::toString<long>(const long&, int) const;

void Mail::save(boost::filesystem::path outputDir, long& noSubjectCounter, TakenNames& takenNames) {
    saveSoFar(outputDir, noSubjectCounter, takenNames);
    file_.close();
}

void Mail::saveSoFar(const boost::filesystem::path& outputDir, long& noSubjectCounter,
                     TakenNames& takenNames) {
    if (!file_.isOpen()) createFile(outputDir, noSubjectCounter, takenNames);
    const auto write = [this](const char* data, std::size_t size) { file_.write(data, size); };
    header.forEachRun(write);
    body.forEachRun(write);
    header.clear();
    body.clear();
}

void Mail::abandon() { file_.remove(); }

void Mail::createFile(const boost::filesystem::path& outputDir, long& noSubjectCounter,
                      TakenNames& takenNames) {
    std::string subject = getHeader("subject:");
    sanitize(subject);
    for (;;) {
        const std::string baseName = makeFileName(subject, outputDir, noSubjectCounter, takenNames);
        const boost::filesystem::path filePath = messagePath(outputDir, baseName);
        const MessageFile::Creation creation = file_.create(filePath);
        if (creation == MessageFile::Creation::created) return;
        // Another program took the name after the test: go on with the next candidate.
        if (creation == MessageFile::Creation::failed)
            fatal("Could not open file " + filePath.string());
    }
}
