/*
 * Keeps two labels showing running times. Start stores a pair of values with the clock reading
 * they belong to; Refresh reads the clocks, adds the time elapsed to each value, writes the texts
 * and sets a single-shot timer, whose timeout calls Refresh again. Stop or a pause breaks this
 * chain, and Start or resuming takes it up. The labels are not owned here and must outlive the
 * running lines.
 */
#include "app/TimeLines.h"

#include <QLabel>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace sarnovik {
namespace {

// A TDateTime counts days, so elapsed time is divided by the length of a day: 43,200 seconds add
// 0.5.
constexpr double kNsPerDay = 86'400'000'000'000.0;
constexpr double kMsPerDay = 86'400'000.0;

class SystemClocks : public LineClock {
public:
    std::int64_t RealTimeNs() override {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
    std::int64_t SteadyNs() override {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

}  // namespace

LineClock& SystemLineClock() {
    static SystemClocks clock;
    return clock;
}

rtl::Seam<LineClock>& LineClockSeam() {
    static rtl::Seam<LineClock> seam(&SystemLineClock);
    return seam;
}

LineClockReading ReadLineClock() {
    LineClock& clock = LineClockSeam().Get();
    LineClockReading r;
    r.realNs = clock.RealTimeNs();
    r.steadyNs = clock.SteadyNs();
    return r;
}

rtl::TDateTime SystemTimeAt(const LineStart& start, const LineClockReading& now) {
    // Subtracted as integers first: nanoseconds since 1970 are too large for a double to hold
    // exactly, while the short difference loses next to nothing. A clock set back makes it
    // negative, and the line goes back with it.
    return start.system + static_cast<double>(now.realNs - start.at.realNs) / kNsPerDay;
}

rtl::TDateTime NetworkTimeAt(const LineStart& start, const LineClockReading& now) {
    return start.network + static_cast<double>(now.steadyNs - start.at.steadyNs) / kNsPerDay;
}

int MsUntilTextChanges(rtl::TDateTime value, LinePrecision precision) {
    if (precision == LinePrecision::Milliseconds) return kMillisecondLinesIntervalMs;
    // The texts round to the millisecond first; the next whole second of that.
    const double ms = std::round(value * kMsPerDay);
    // A value 250 ms into its second gives 750; one exactly on the second gives 1000, never 0.
    double intoSecond = std::fmod(ms, 1000.0);
    // fmod keeps the sign, so a value before day zero needs shifting: -300 becomes 700, which
    // leaves 300 ms to the next second.
    if (intoSecond < 0) intoSecond += 1000.0;
    return static_cast<int>(1000.0 - intoSecond);
}

TimeLines::TimeLines(QLabel* systemLine, LineText systemText, QLabel* networkLine, LineText networkText,
                     QObject* parent)
    : QObject(parent),
      systemLine_(systemLine),
      systemText_(std::move(systemText)),
      networkLine_(networkLine),
      networkText_(std::move(networkText)),
      timer_(new QTimer(this)) {
    timer_->setObjectName(QStringLiteral("TimeLinesTimer"));
    // Each Refresh works out its own delay, so the timer must not repeat by itself.
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer);  // a second's text turns on the second
    connect(timer_, &QTimer::timeout, this, &TimeLines::Refresh);
}

void TimeLines::Start(const LineStart& start) {
    start_ = start;
    running_ = true;
    // While paused this returns without drawing; the stored start is used on resuming.
    Refresh();
}

void TimeLines::Stop() {
    running_ = false;
    timer_->stop();
}

void TimeLines::SetPaused(bool paused) {
    // Show, hide and window-state events may report the same state twice; a repeat causes no
    // redraw.
    if (paused_ == paused) return;
    paused_ = paused;
    if (paused_) {
        timer_->stop();
    } else {
        Refresh();
    }
}

void TimeLines::Refresh() {
    // Also keeps a direct call from setting the timer again while the lines are stopped or paused.
    if (!running_ || paused_) return;
    const LineClockReading now = ReadLineClock();
    const QString system = systemText_(SystemTimeAt(start_, now), start_.precision);
    const QString network = networkText_(NetworkTimeAt(start_, now), start_.precision);
    if (systemLine_->text() != system) systemLine_->setText(system);
    if (networkLine_->text() != network) networkLine_->setText(network);
    // Takes the reading the texts were made from, so the delay fits what is shown.
    schedule(now);
}

void TimeLines::schedule(const LineClockReading& now) {
    // The lines seldom turn together, so the nearer change counts: with 750 and 400 ms to go, the
    // timer gets 401.
    const int untilSystem = MsUntilTextChanges(SystemTimeAt(start_, now), start_.precision);
    const int untilNetwork = MsUntilTextChanges(NetworkTimeAt(start_, now), start_.precision);
    // A millisecond past the change, so that the timer never lands just before it.
    timer_->start(std::min(untilSystem, untilNetwork) + 1);
}

}  // namespace sarnovik
