#pragma once
// The two time lines after a get time, running: the system-time line with the system clock,
// the network-time line with the server's time as measured, at the precision the protocol
// gives (whole seconds for the Time Protocol, milliseconds for SNTP and NTS). Both start
// from the texts the get time showed; the network line then runs on the steady clock, so a
// step of the system clock (a sync) moves the system line alone and the two show the clock's
// new distance from the server. A line is redrawn only when its text changes.

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>

#include "core/base/rtl/DateTime.h"
#include "core/base/rtl/Seam.h"

class QLabel;

namespace sarnovik {

// The clocks the lines run on: the system's real-time clock and a steady clock that no step
// moves. Tests install a clock of their own.
class LineClock {
public:
    virtual ~LineClock() = default;
    virtual std::int64_t RealTimeNs() = 0;  // since 1970 UTC
    virtual std::int64_t SteadyNs() = 0;    // since an arbitrary start
};
rtl::Seam<LineClock>& LineClockSeam();
// The system's clocks, which the lines read unless a test installed others.
LineClock& SystemLineClock();

// Installs a clock for the lifetime of this object and puts the previous one back after.
class ScopedLineClock : public rtl::ScopedOverride<LineClock> {
public:
    explicit ScopedLineClock(LineClock& clock) : ScopedOverride(LineClockSeam(), clock) {}
};

// Both clocks read one after the other.
struct LineClockReading {
    std::int64_t realNs = 0;
    std::int64_t steadyNs = 0;
};
LineClockReading ReadLineClock();

enum class LinePrecision { Seconds, Milliseconds };

// Where the lines start: what the get time showed, and the line clock read when it was read.
struct LineStart {
    rtl::TDateTime system = 0.0;   // the system's local time, as Label1 showed it
    rtl::TDateTime network = 0.0;  // the server's time, local, at the same moment
    LineClockReading at;
    LinePrecision precision = LinePrecision::Seconds;
};

// Both lines' values at a later reading of the line clock.
rtl::TDateTime SystemTimeAt(const LineStart& start, const LineClockReading& now);
rtl::TDateTime NetworkTimeAt(const LineStart& start, const LineClockReading& now);

// Milliseconds from `value` until its text at `precision` changes: to the next whole second,
// or kMillisecondLinesIntervalMs for lines that show milliseconds (their text changes all
// the time; they are redrawn at this pace).
inline constexpr int kMillisecondLinesIntervalMs = 100;
int MsUntilTextChanges(rtl::TDateTime value, LinePrecision precision);

class TimeLines : public QObject {
public:
    // The text of a line: its prefix and the value at the precision.
    using LineText = std::function<QString(rtl::TDateTime value, LinePrecision precision)>;

    TimeLines(QLabel* systemLine, LineText systemText, QLabel* networkLine, LineText networkText,
              QObject* parent = nullptr);

    // From now on both lines run from `start`; the texts are shown at once.
    void Start(const LineStart& start);
    // The lines stand still with what they show.
    void Stop();
    bool Running() const { return running_; }
    // While paused (a minimized window) nothing is redrawn; on resuming the lines catch up.
    void SetPaused(bool paused);

    // The texts for the line clock now; the next redraw is due when one of them changes.
    void Refresh();

private:
    void schedule(const LineClockReading& now);

    QLabel* systemLine_;
    LineText systemText_;
    QLabel* networkLine_;
    LineText networkText_;
    LineStart start_;
    bool running_ = false;
    bool paused_ = false;
    QTimer* timer_;  // a child, named "TimeLinesTimer"
};

}  // namespace sarnovik
