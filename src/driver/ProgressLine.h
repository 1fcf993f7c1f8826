#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

#include "core/Options.h"
#include "core/ProgressCounters.h"

/// How the progress of a run is shown on standard error.
enum class ProgressStyle {
    /// Not at all.
    none,
    /// One line at the foot of the terminal, redrawn in place and erased at the end.
    redrawn,
    /// One line for each update, ended by a line end: for logs, and terminals that cannot
    /// redraw.
    lines,
};

/// Shows how far the run has come, once it has lasted a second: a thread of its own draws the
/// counters a few times a second until the run ends. The work only bumps the counters.
class ProgressLine {
public:
    /// The style for the user's choice, whether standard error is a terminal, and the
    /// terminal's type (TERM; null when unset).
    static ProgressStyle styleFor(ShowProgress choice, bool errorIsTerminal,
                                  const char* terminalType);
    /// The line that ends a complete run, from the counters at its end, seconds after the
    /// start: the messages read, written and left out, and with a store its mailboxes and
    /// folders.
    static std::string summary(const ProgressCounters::Snapshot& end, double seconds);
    /// The line for the counters as they stand seconds after the start; with columns set, a
    /// label too long for them loses its start, and the numbers stay whole.
    static std::string format(const ProgressCounters::Snapshot& now, double seconds,
                              std::size_t columns = unlimited);
    /// No limit to the columns of a line.
    static constexpr std::size_t unlimited = 0;

    /// Starts showing counters, which must outlive this object, in style.
    ProgressLine(const ProgressCounters& counters, ProgressStyle style);
    /// Stops showing; a redrawn line is erased.
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    /// Stops at the end of a complete run; a log that got lines gets the final counts too, and
    /// the run's summary ends what is shown.
    void finish();

private:
    /// The numbers of the line: bytes read, messages, speed and time left.
    static std::string countsText(const ProgressCounters::Snapshot& now, double seconds);
    void run();
    void draw();
    double secondsSinceStart() const;
    void stop();

    const ProgressCounters& counters_;
    ProgressStyle style_;
    const std::chrono::steady_clock::time_point start_;
    // Wakes the thread when the run ends.
    std::mutex stopLock_;
    std::condition_variable stopSignal_;
    bool stopping_ = false;
    // Whether a line was drawn; read only once the thread is joined.
    bool drewLine_ = false;
    std::thread thread_;
};
