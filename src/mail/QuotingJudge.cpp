/*
 * Decides whether a body line loses its first byte as "From " quoting, using a state machine that
 * accepts the line in pieces. begin() resets it, and take() moves from the run of targets through
 * the pattern to quoted or plain. unbitstuffLine() drives both for a whole line.
 */
#include "mail/QuotingJudge.h"

QuotingJudge::QuotingJudge(const QuotingRule& rule)
    : quotingChar_(rule.unbitstuffChar),
      targets_(rule.unbitstuffTargets),
      pattern_(rule.trailingSpace ? "From " : "From") {}

void QuotingJudge::unbitstuffLine(std::string_view& line, const QuotingRule& rule) {
    if (!rule.unbitstuff) return;
    if (line.empty() || line.front() != rule.unbitstuffChar) return;
    QuotingJudge judge(rule);
    judge.begin();
    judge.take(line);
    if (judge.quoted()) line.remove_prefix(1);
}

void QuotingJudge::begin() {
    phase_ = Phase::run;
    quotingChars_ = 0;
    mixedRun_.clear();
    matched_ = 0;
}

std::size_t QuotingJudge::take(std::string_view text) {
    std::size_t at = 0;
    if (phase_ == Phase::run) {
        // Quoting characters are only counted, until another byte comes.
        if (mixedRun_.empty() && targets_.find(quotingChar_) != std::string::npos) {
            const std::size_t others = text.find_first_not_of(quotingChar_);
            at = others == std::string_view::npos ? text.size() : others;
            quotingChars_ += at;
        }
        // Once another target is held, later quoting characters join mixedRun_ too, which keeps
        // their order for writeStart().
        const std::size_t runEnd = text.find_first_not_of(targets_, at);
        const std::size_t end = runEnd == std::string_view::npos ? text.size() : runEnd;
        mixedRun_.append(text.substr(at, end - at));
        at = end;
        if (mixedRun_.size() > mostHeldRun) {
            phase_ = Phase::plain;
            return at;
        }
        // A piece that ends inside the run leaves the phase unchanged, so the next piece can
        // extend it.
        if (at < text.size()) phase_ = Phase::pattern;
    }
    while (phase_ == Phase::pattern && at < text.size()) {
        // matched_ outlives the call, so "Fr" and then "om " still match; a mismatching byte is
        // not counted in the result.
        if (text[at] != pattern_[matched_]) {
            phase_ = Phase::plain;
            break;
        }
        ++at;
        if (++matched_ == pattern_.size()) phase_ = Phase::quoted;
    }
    return at;
}
