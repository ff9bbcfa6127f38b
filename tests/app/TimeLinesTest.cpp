// The running time lines: on clocks the test moves, and in the window on the system's own
// clocks after a get time from the scripted loopback SNTP server.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTime>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <ostream>

#include "CommandFakes.h"
#include "app/NetworkTimeText.h"
#include "app/TimeLines.h"
#include "app/Unit1.h"
#include "core/base/rtl/Clocks.h"
#include "core/base/rtl/DateTimeText.h"
#include "tests/support/OpenPolicy.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/ScriptedUdpServer.h"

namespace {

using sarnovik::LinePrecision;
using sarnovik::LineStart;
using sarnovik::TimeLines;

constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kSecond = 1'000 * kMs;

rtl::TFormatSettings FixedSettings() {
    rtl::TFormatSettings s;
    s.ShortDateFormat = "yyyy/m/d";
    s.LongTimeFormat = "h:nn:ss";
    s.DateSeparator = "/";
    s.TimeSeparator = ":";
    return s;
}

rtl::TDateTime At(int h, int m, int s, int ms) { return rtl::EncodeDate(2013, 4, 8) + rtl::EncodeTime(h, m, s, ms); }

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

class Lines : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        window.resize(300, 60);
        systemLine->setGeometry(0, 0, 300, 20);
        networkLine->setGeometry(0, 30, 300, 20);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    static TimeLines::LineText Text(const QString& prefix) {
        return [prefix](rtl::TDateTime value, LinePrecision precision) {
            return prefix +
                   QString::fromStdString(precision == LinePrecision::Milliseconds
                                              ? DateTimeWithMillisecondsText(value, FixedSettings()).toStdString()
                                              : rtl::DateTimeToStr(value, FixedSettings()));
        };
    }

    LineStart Start(rtl::TDateTime system, rtl::TDateTime network, LinePrecision precision) {
        LineStart s;
        s.system = system;
        s.network = network;
        s.at = sarnovik::ReadLineClock();
        s.precision = precision;
        return s;
    }

    QApplication& app = TestApp();  // before any widget
    commandfakes::StillLines clock;
    QWidget window;
    QLabel* systemLine = new QLabel(&window);
    QLabel* networkLine = new QLabel(&window);
    TimeLines lines{systemLine, Text("S "), networkLine, Text("N "), &window};
};

// Two reads a second apart differ by a second, and the network line keeps its distance
// from the system line: the offset the get time measured.
TEST_F(Lines, TwoReadsASecondApartDifferByASecond) {
    lines.Start(Start(At(8, 0, 5, 250), At(8, 0, 0, 133), LinePrecision::Milliseconds));
    EXPECT_EQ(systemLine->text(), "S 2013/4/8 8:00:05.250");
    EXPECT_EQ(networkLine->text(), "N 2013/4/8 8:00:00.133");
    clock.Advance(kSecond);
    lines.Refresh();
    EXPECT_EQ(systemLine->text(), "S 2013/4/8 8:00:06.250");
    EXPECT_EQ(networkLine->text(), "N 2013/4/8 8:00:01.133");
    clock.Advance(59 * kSecond + 7 * kMs);
    lines.Refresh();
    EXPECT_EQ(systemLine->text(), "S 2013/4/8 8:01:05.257");
    EXPECT_EQ(networkLine->text(), "N 2013/4/8 8:01:00.140");
}

// Whole seconds turn on the second of each line's own value.
TEST_F(Lines, SecondsTurnOnTheirOwnSecond) {
    lines.Start(Start(At(8, 0, 5, 0), At(8, 0, 0, 505), LinePrecision::Seconds));
    EXPECT_EQ(systemLine->text(), "S 2013/4/8 8:00:05");
    EXPECT_EQ(networkLine->text(), "N 2013/4/8 8:00:00");
    clock.Advance(494 * kMs);
    lines.Refresh();
    EXPECT_EQ(networkLine->text(), "N 2013/4/8 8:00:00");
    clock.Advance(1 * kMs);
    lines.Refresh();
    EXPECT_EQ(networkLine->text(), "N 2013/4/8 8:00:01");
    EXPECT_EQ(systemLine->text(), "S 2013/4/8 8:00:05");
    clock.Advance(505 * kMs);
    lines.Refresh();
    EXPECT_EQ(systemLine->text(), "S 2013/4/8 8:00:06");
}

// A step of the system clock (a sync) moves the system line alone; the server's time runs on.
TEST_F(Lines, AStepOfTheSystemClockMovesTheSystemLineAlone) {
    lines.Start(Start(At(8, 0, 5, 0), At(9, 0, 5, 0), LinePrecision::Seconds));
    clock.realNs += 3600 * kSecond;
    clock.Advance(2 * kSecond);
    lines.Refresh();
    EXPECT_EQ(systemLine->text(), "S 2013/4/8 9:00:07");
    EXPECT_EQ(networkLine->text(), "N 2013/4/8 9:00:07");
}

// A line whose text is the same is not drawn again.
TEST_F(Lines, RedrawsOnlyWhenTheTextChanges) {
    lines.Start(Start(At(8, 0, 5, 0), At(8, 0, 0, 505), LinePrecision::Seconds));
    QCoreApplication::processEvents();
    PaintCounter systemPaints(systemLine);
    PaintCounter networkPaints(networkLine);
    clock.Advance(300 * kMs);
    lines.Refresh();
    QCoreApplication::processEvents();
    EXPECT_EQ(systemPaints.paints, 0);
    EXPECT_EQ(networkPaints.paints, 0);
    clock.Advance(200 * kMs);  // the network line turns to 8:00:01
    lines.Refresh();
    QCoreApplication::processEvents();
    EXPECT_EQ(systemPaints.paints, 0);
    EXPECT_GE(networkPaints.paints, 1);
}

// The next redraw is due when a line's text changes: the nearer of the two seconds, a
// millisecond after it.
TEST_F(Lines, TheTimerIsSetForTheNextChange) {
    auto* timer = window.findChild<QTimer*>("TimeLinesTimer");
    ASSERT_NE(timer, nullptr);
    lines.Start(Start(At(8, 0, 5, 100), At(8, 0, 0, 505), LinePrecision::Seconds));
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 496);
    lines.Start(Start(At(8, 0, 5, 100), At(8, 0, 0, 505), LinePrecision::Milliseconds));
    EXPECT_EQ(timer->interval(), sarnovik::kMillisecondLinesIntervalMs + 1);
    lines.SetPaused(true);
    EXPECT_FALSE(timer->isActive());
    clock.Advance(3 * kSecond);
    lines.SetPaused(false);  // caught up at once
    EXPECT_EQ(systemLine->text(), "S 2013/4/8 8:00:08.100");
    EXPECT_TRUE(timer->isActive());
    lines.Stop();
    EXPECT_FALSE(timer->isActive());
    clock.Advance(kSecond);
    lines.Refresh();
    EXPECT_EQ(systemLine->text(), "S 2013/4/8 8:00:08.100") << "stopped lines stand still";
}

struct UntilCase {
    const char* name;
    rtl::TDateTime value;
    LinePrecision precision;
    int ms;
};

void PrintTo(const UntilCase& c, std::ostream* os) { *os << c.name; }

class UntilTextChanges : public ::testing::TestWithParam<UntilCase> {};

TEST_P(UntilTextChanges, IsTheRestOfTheSecond) {
    EXPECT_EQ(sarnovik::MsUntilTextChanges(GetParam().value, GetParam().precision), GetParam().ms);
}

INSTANTIATE_TEST_SUITE_P(
    Values, UntilTextChanges,
    ::testing::Values(UntilCase{"OnTheSecond", At(8, 0, 5, 0), LinePrecision::Seconds, 1000},
                      UntilCase{"HalfWay", At(8, 0, 5, 500), LinePrecision::Seconds, 500},
                      UntilCase{"LastMillisecond", At(8, 0, 5, 999), LinePrecision::Seconds, 1},
                      // The texts round to the millisecond first: 0.9996 s shows as the next second.
                      UntilCase{"RoundedUp", At(8, 0, 5, 0) + 0.9996 / 86400.0, LinePrecision::Seconds, 1000},
                      UntilCase{"Milliseconds", At(8, 0, 5, 500), LinePrecision::Milliseconds,
                                sarnovik::kMillisecondLinesIntervalMs}),
    [](const ::testing::TestParamInfo<UntilCase>& i) { return std::string(i.param.name); });

// ---- in the window, on the system's clocks --------------------------------------------

// Our SNTP clocks stand at 2013-04-08 00:00 UTC; the server is 123.456789 s ahead.
constexpr std::int64_t kT1 = 1'365'379'200LL * kSecond;
constexpr std::int64_t kOffsetNs = 123'456'789;

// The time of day of a line's text ("系统时间：2013/4/8 8:00:05.250"), in milliseconds.
int LineMs(const QString& text) {
    const QTime t = QTime::fromString(text.section(QLatin1Char(' '), 1), QStringLiteral("h:mm:ss.zzz"));
    EXPECT_TRUE(t.isValid()) << text.toStdString();
    return t.msecsSinceStartOfDay();
}

class WindowLines : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        commandfakes::ForgetServerAddress();
        form = std::make_unique<TForm1>();
        form->SetFormatSettings(FixedSettings());
        commandfakes::HearHandlers(*form);
        form->ComboBox_SeverTime->setCurrentText("127.0.0.1");
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    QString status() const { return form->StatusPanel(0)->text(); }
    void getTime(const QString& address) {
        form->ComboBox_SeverTime->setCurrentText(address);
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        commandfakes::WaitForCommands(*form);
    }
    QString ntpAddress() const { return QStringLiteral("ntp://127.0.0.1:%1").arg(ntp.Port()); }

    static timeserver::UdpReply Answer() {
        timeserver::UdpReply r;
        r.fixedTimes = true;
        r.receive = timeserver::NtpFromUnixNs(kT1 + kOffsetNs + 4 * kMs);
        r.transmit = timeserver::NtpFromUnixNs(kT1 + kOffsetNs + 6 * kMs);
        return r;
    }

    QApplication& app = TestApp();
    fakes::FakeZone zone = fakes::EastEight();
    clocksvc::ScopedZoneSource zoneInstalled{zone};
    fakes::SteppingClocks clocks{kT1, 10 * kMs};
    rtl::ScopedClockSource clocksInstalled{clocks};
    fakes::RecordingClock clock{true};
    clocksvc::ScopedClockBackEnd clockInstalled{clock};
    commandfakes::FakeLocalClock localClock{[] { return At(8, 0, 5, 250); }};
    timeserver::ScriptedUdpServer ntp{timeserver::UdpScript{}};
    commandfakes::RunningLines running;  // the system's own clocks
    std::unique_ptr<TForm1> form;
    commandfakes::ModalBoxCloser boxes;
};

// After a get time both lines run with the clock, a second in a second, and the network
// line stays the measured offset ahead; a failed get time stops them.
TEST_F(WindowLines, RunAfterAGetTimeAndKeepTheOffset) {
    ntp.SetStanding({Answer()});
    getTime(ntpAddress());
    ASSERT_TRUE(form->TimeLinesRunning());
    // They start from what the get time measured (and may have run on a little since).
    const int system0 = LineMs(form->Label1->text());
    const int network0 = LineMs(form->Label2->text());
    EXPECT_NEAR(system0, QTime(8, 0, 5, 250).msecsSinceStartOfDay() + 50, 50) << form->Label1->text().toStdString();
    EXPECT_NEAR(network0, QTime(8, 0, 0, 133).msecsSinceStartOfDay() + 50, 50) << form->Label2->text().toStdString();
    QTest::qWait(1000);
    QTRY_VERIFY_WITH_TIMEOUT(LineMs(form->Label1->text()) - system0 >= 1000, 2000);
    const int system1 = LineMs(form->Label1->text());
    const int network1 = LineMs(form->Label2->text());
    EXPECT_NEAR(system1 - system0, 1000, 300) << "about a second later";
    // Both lines are drawn from one reading of the clocks: the distance is the offset's.
    EXPECT_NEAR((network1 - system1) - (network0 - system0), 0, 2);

    ntp.SetStanding(timeserver::UdpScript{});  // silence
    form->SntpClient1->SetTimeout(300);
    getTime(ntpAddress());
    EXPECT_FALSE(form->TimeLinesRunning());
    EXPECT_EQ(form->Label1->text(), "系统时间：");
    QTest::qWait(1100);
    EXPECT_EQ(form->Label1->text(), "系统时间：") << "stopped lines stay cleared";
}

// A hidden window draws nothing: its lines wait for it to come back.
TEST_F(WindowLines, PauseWhileTheWindowIsClosed) {
    ntp.SetStanding({Answer()});
    getTime(ntpAddress());
    auto* timer = form->findChild<QTimer*>("TimeLinesTimer");
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    form->close();
    EXPECT_FALSE(timer->isActive());
    form->show();
    EXPECT_TRUE(timer->isActive());
}

}  // namespace
