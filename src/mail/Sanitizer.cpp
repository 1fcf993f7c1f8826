#include "mail/Sanitizer.h"

namespace {

// White space of the C locale.
bool isSpace(unsigned char byte) { return byte == ' ' || (byte >= '\t' && byte <= '\r'); }

}  // namespace

// A run becomes "_" unless trimming takes it away: at the start or the end of the text, a run
// of white space alone. A run between two letters or digits always stays.
void Sanitizer::add(std::string_view piece) {
    for (const char byte : piece) {
        if (full()) return;
        if (!keeps(byte)) {
            inRun_ = true;
            runHasNonSpace_ = runHasNonSpace_ || !isSpace(byte);
            continue;
        }
        if (inRun_ && (!trimmed_ || started_ || runHasNonSpace_)) name_ += '_';
        if (full()) return;
        inRun_ = false;
        runHasNonSpace_ = false;
        started_ = true;
        name_ += byte;
    }
}

std::string Sanitizer::result() const {
    if (inRun_ && !full() && (!trimmed_ || runHasNonSpace_)) return name_ + '_';
    return name_;
}
