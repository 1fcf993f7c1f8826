#include "driver/ProgressLine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <system_error>

#include "platform/Console.h"
#include "platform/ShownName.h"

namespace {

// Between the label and the numbers.
constexpr std::string_view separator = ": ";

// A run shorter than this shows nothing.
constexpr std::chrono::milliseconds firstDelay{1000};
// A terminal is redrawn a few times a second; a log gets a line a second.
constexpr std::chrono::milliseconds redrawInterval{200};
constexpr std::chrono::milliseconds lineInterval{1000};

// "812 B", "3.4 MiB", "127 GiB": two or three digits say enough, never four.
std::string sizeText(double bytes) {
    static const char* const units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    std::size_t unit = 0;
    while (bytes >= 999.5 && unit + 1 < std::size(units)) {
        bytes /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit > 0 && bytes < 10 ? "%.1f %s" : "%.0f %s", bytes,
                  units[unit]);
    return text;
}

// "0:42", "12:05", "1:02:03".
std::string durationText(double seconds) {
    const long long total = std::llround(seconds);
    char text[32];
    if (total >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60,
                      total % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
    }
    return text;
}

// "271,228": a count a person reads at a glance.
std::string grouped(std::uint64_t count) {
    std::string digits = std::to_string(count);
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, ',');
    return digits;
}

std::string counted(std::uint64_t count, const char* one, const char* many) {
    return grouped(count) + " " + (count == 1 ? one : many);
}

// "0.4 s", "12 s", then as the line says time left.
std::string elapsedText(double seconds) {
    char text[32];
    if (seconds < 9.95) {
        std::snprintf(text, sizeof text, "%.1f s", seconds);
    } else if (seconds < 59.5) {
        std::snprintf(text, sizeof text, "%.0f s", seconds);
    } else {
        return durationText(seconds);
    }
    return text;
}

}  // namespace

std::string ProgressLine::summary(const ProgressCounters::Snapshot& end, double seconds) {
    std::string line;
    if (end.mailboxes) {
        line = counted(*end.mailboxes, "mailbox", "mailboxes") + ", " +
               counted(end.folders, "folder", "folders") + ", ";
    }
    // A failure counts among what was read, whether a message's or a whole mailbox's.
    const std::uint64_t read = end.messages + end.deleted + end.forLabels + end.alreadyThere +
                               end.duplicates + end.failures;
    line += counted(read, "message", "messages") + ": " + grouped(end.messages) + " written";
    if (end.alreadyThere > 0) line += ", " + grouped(end.alreadyThere) + " already there";
    if (end.duplicates > 0)
        line += ", " + counted(end.duplicates, "duplicate", "duplicates") + " left out";
    if (end.deleted > 0) line += ", " + grouped(end.deleted) + " deleted left out";
    if (end.forLabels > 0) line += ", " + grouped(end.forLabels) + " left out for their labels";
    if (end.failures > 0) line += ", " + grouped(end.failures) + " failed";
    return line + " in " + elapsedText(seconds);
}

ProgressStyle ProgressLine::styleFor(ShowProgress choice, bool errorIsTerminal,
                                     const char* terminalType) {
    if (choice == ShowProgress::never) return ProgressStyle::none;
    const bool dumb = terminalType != nullptr && std::string_view(terminalType) == "dumb";
    if (errorIsTerminal && !dumb) return ProgressStyle::redrawn;
    if (errorIsTerminal || choice == ShowProgress::always) return ProgressStyle::lines;
    return ProgressStyle::none;
}

std::string ProgressLine::format(const ProgressCounters::Snapshot& now, double seconds,
                                 std::size_t columns) {
    const std::string counts = countsText(now, seconds);
    std::string done;
    if (now.mailboxesDone) {
        done = std::to_string(*now.mailboxesDone) +
               (*now.mailboxesDone == 1 ? " mailbox" : " mailboxes") + " done";
    }
    // The label names a mailbox, perhaps after an archive's entry: its control bytes would
    // move the cursor or change the terminal. Its end tells most of where the run is.
    std::string label = ShownName::of(now.label);
    if (columns != unlimited && !label.empty()) {
        const std::size_t rest =
            ShownName::columns(counts) + separator.size() + (done.empty() ? 0 : done.size() + 2);
        label = ShownName::tail(label, columns > rest ? columns - rest : 0);
    }
    if (!done.empty()) label += (label.empty() ? "" : ", ") + done;
    return label.empty() ? counts : label.append(separator).append(counts);
}

std::string ProgressLine::countsText(const ProgressCounters::Snapshot& now, double seconds) {
    std::string line;
    const double read = static_cast<double>(now.bytesRead);
    if (now.inputSize) {
        const double size = static_cast<double>(*now.inputSize);
        // Floored, so that 100 % means all of it; a size that grew during the run stops there.
        const double percent = size > 0 ? std::min(100.0, std::floor(read * 100 / size)) : 100;
        line += sizeText(read) + " of " + sizeText(size) + " (" +
                std::to_string(static_cast<int>(percent)) + "%)";
    } else {
        line += sizeText(read) + " read";
    }
    line += ", " + std::to_string(now.messages) + (now.messages == 1 ? " message" : " messages");
    if (seconds > 0) {
        const double rate = read / seconds;
        line += ", " + sizeText(rate) + "/s";
        if (now.inputSize && rate > 0 && now.bytesRead < *now.inputSize) {
            const double left = static_cast<double>(*now.inputSize) - read;
            line += ", " + durationText(left / rate) + " left";
        }
    }
    return line;
}

ProgressLine::ProgressLine(const ProgressCounters& counters, ProgressStyle style)
    : counters_(counters), style_(style), start_(std::chrono::steady_clock::now()) {
    if (style_ == ProgressStyle::none) return;
    try {
        thread_ = std::thread(&ProgressLine::run, this);
    } catch (const std::system_error&) {
        // A system short of threads splits the mailbox all the same, without progress.
        style_ = ProgressStyle::none;
    }
}

ProgressLine::~ProgressLine() {
    stop();
    if (style_ == ProgressStyle::redrawn) Console::clearStatus();
}

void ProgressLine::finish() {
    stop();
    if (style_ == ProgressStyle::none) return;
    if (style_ == ProgressStyle::lines && drewLine_) draw();
    // Out of memory, the run is complete all the same.
    try {
        Console::writeError(summary(counters_.snapshot(), secondsSinceStart()) + "\n");
    } catch (const std::exception&) {
    }
}

double ProgressLine::secondsSinceStart() const {
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
    return elapsed.count();
}

void ProgressLine::run() {
    const std::chrono::milliseconds interval =
        style_ == ProgressStyle::redrawn ? redrawInterval : lineInterval;
    std::unique_lock<std::mutex> lock(stopLock_);
    auto next = start_ + firstDelay;
    while (!stopSignal_.wait_until(lock, next, [this] { return stopping_; })) {
        draw();
        // Draws held up (a terminal paused with Ctrl-S) are not caught up in a burst.
        next = std::max(next + interval, std::chrono::steady_clock::now());
    }
}

// Out of memory, the line is not drawn: the run goes on without it.
void ProgressLine::draw() {
    try {
        const std::size_t columns =
            style_ == ProgressStyle::redrawn ? Console::statusColumns() : unlimited;
        const std::string line = format(counters_.snapshot(), secondsSinceStart(), columns);
        if (style_ == ProgressStyle::redrawn) {
            Console::showStatus(line);
        } else {
            Console::writeError(line + "\n");
        }
        drewLine_ = true;
    } catch (const std::exception&) {
    }
}

void ProgressLine::stop() {
    {
        const std::lock_guard<std::mutex> lock(stopLock_);
        stopping_ = true;
    }
    stopSignal_.notify_one();
    if (thread_.joinable()) thread_.join();
}
