// The window and the system's time service on Linux: a stand-in on a private bus, reached
// by the real client. Each answer to a sync without the right to set the clock gives its
// own status line, and at start the window says whether the service keeps the clock in step.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <memory>

#include "CommandFakes.h"
#include "app/Unit1.h"
#include "core/system/clock/ClockLinux.h"
#include "core/sync/ClockSync.h"
#include "tests/support/OpenPolicy.h"
#include "tests/support/PrivateSystemBus.h"
#include "tests/support/QtTestApp.h"
#include "core/base/rtl/Clocks.h"
#include "tests/support/ScriptedTimeServer.h"
#include "tests/support/ScriptedUdpServer.h"
#include "tests/support/SyncOutcomeCases.h"

namespace {

// The window never holds the right: the direct path is closed to it here.
class NoRight : public clocksvc::DirectClock {
public:
    // Answering false leaves the back end only the time service; the two setters below fail the
    // test if it tries them anyway, and return -1 as a failed call would.
    bool HoldsRight() override { return false; }
    int SetRealtime(const timespec&) override {
        ADD_FAILURE() << "the direct path was taken";
        return -1;
    }
    int StepRealtime(const timespec&) override {
        ADD_FAILURE() << "the direct path was taken";
        return -1;
    }
};

TEST(WindowClockService, EachAnswerOfTheTimeServiceHasItsStatusLine) {
    TestApp();
    commandfakes::ForgetServerAddress();
    commandfakes::ModalBoxCloser boxes;
    bustest::PrivateSystemBus bus;
    // The order of these locals matters: they are destroyed in reverse, so each scoped installer
    // puts the previous source back before the object it installed goes away.
    fakes::FakeZone zone = fakes::EastEight();
    clocksvc::ScopedZoneSource zoneInstalled{zone};
    NoRight direct;
    clocksvc::TimeService service;  // the real sd-bus client
    clocksvc::LinuxClockBackEnd backEnd(direct, service);
    clocksvc::ScopedClockBackEnd installed(backEnd);
    // The count served below lies in 2013, so the step asked for is years long and the policy in
    // force has to let it through.
    clocksync::ScopedPolicy anyStep{fakes::OpenPolicy()};
    timeserver::ScriptedTimeServer server(timeserver::Script().Close());

    TForm1 form;
    commandfakes::HearHandlers(form);
    form.ComboBox_SeverTime->setCurrentText("127.0.0.1");
    form.IdTime1->SetPort(server.Port());
    server.Push(timeserver::CountThenClose(3574368000u));  // 2013-04-08 00:00 UTC
    QTest::mouseClick(form.Button1, Qt::LeftButton);       // sets the host
    commandfakes::WaitForCommands(form);
    // The loop presses only Button2, which relies on the host this first press left in IdTime1.
    ASSERT_EQ(form.IdTime1->Host(), "127.0.0.1");

    for (const bustest::SyncOutcomeCase& c : bustest::SyncOutcomeCases()) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<bustest::FakeTimedated> timedated = bustest::ServiceFor(bus, c);
        ASSERT_TRUE(!timedated || timedated->Ready());
        // The closer collects boxes across the whole test; without this, the box of an earlier
        // successful case would be counted again.
        boxes.seen.clear();
        server.Push(timeserver::CountThenClose(3574368000u));
        QTest::mouseClick(form.Button2, Qt::LeftButton);
        commandfakes::WaitForCommands(form);
        EXPECT_EQ(form.StatusPanel(0)->text(), QString::fromUtf8(c.windowStatus));
        // Only a clock that was really set brings up a box; the other outcomes show in the status
        // line alone.
        if (c.outcome == clocksvc::ClockOutcome::Set) {
            ASSERT_EQ(boxes.seen.size(), 1u);
            EXPECT_EQ(boxes.seen[0].text, "系统时间校验成功！");
        } else {
            EXPECT_TRUE(boxes.seen.empty());
        }
        if (timedated) {
            const auto calls = timedated->Calls();
            // Exactly one call whatever the answer was: a refusal must not lead to a second
            // attempt.
            ASSERT_EQ(calls.size(), 1u);
            // The count starts in 1900, so 3574368000 less the 2208988800 seconds up to 1970 gives
            // 1365379200. It carries whole seconds only, and adding half a second keeps the error
            // within 0.5 s either way.
            EXPECT_EQ(calls[0].usec, 1365379200LL * 1'000'000 + 500'000);  // the middle of the count's second
            EXPECT_FALSE(calls[0].relative);
            // Interactive allows the service to ask the user for authorisation, which matters as
            // the window itself lacks the right.
            EXPECT_TRUE(calls[0].interactive);
        }
    }
}

}  // namespace

namespace {

// Our SNTP clocks stand still but for 10 ms a monotonic reading, so the answer below
// measures an offset of exactly 2.5 s.
class StillClocks : public rtl::ClockSource {
public:
    std::int64_t RealTimeNs() override { return kT1; }
    // Advances before returning: the first reading is 10 ms, the second 20 ms, so a query that
    // reads it once before and once after takes 10 ms.
    std::int64_t MonotonicNs() override { return monotonic += 10'000'000; }
    // System stamps would carry today's date while T1 is fixed in 2013; mixing the two would give
    // an offset of years.
    bool SharesSystemStamps() const override { return false; }
    static constexpr std::int64_t kT1 = 1'365'379'200LL * 1'000'000'000;
    std::int64_t monotonic = 0;
};

TEST(WindowClockService, SntpSyncAsksForARelativeStep) {
    TestApp();
    commandfakes::ForgetServerAddress();
    commandfakes::ModalBoxCloser boxes;
    bustest::PrivateSystemBus bus;
    fakes::FakeZone zone = fakes::EastEight();
    clocksvc::ScopedZoneSource zoneInstalled{zone};
    StillClocks clocks;
    rtl::ScopedClockSource clocksInstalled{clocks};
    NoRight direct;
    clocksvc::TimeService service;
    clocksvc::LinuxClockBackEnd backEnd(direct, service);
    clocksvc::ScopedClockBackEnd installed(backEnd);
    clocksync::ScopedPolicy anyStep{fakes::OpenPolicy()};
    bustest::FakeTimedated timedated(bus.Address());
    ASSERT_TRUE(timedated.Ready());
    timedated.Answer("");
    // Chosen before the window is built, because the window puts its first question to the service
    // at start.
    bus.UseBus();
    timeserver::UdpReply answer;
    answer.fixedTimes = true;
    // With T1 as zero, T2 is 2504 ms, T3 is 2506 ms and T4 is 10 ms. The offset is ((T2 - T1) +
    // (T3 - T4)) / 2 = (2504 + 2496) / 2 = 2500 ms. Placing both stamps evenly around the middle
    // of the 10 ms trip is what makes it exact.
    answer.receive = timeserver::NtpFromUnixNs(StillClocks::kT1 + 2'500'000'000 + 4'000'000);
    answer.transmit = timeserver::NtpFromUnixNs(StillClocks::kT1 + 2'500'000'000 + 6'000'000);
    timeserver::ScriptedUdpServer server(timeserver::UdpScript{answer});

    TForm1 form;
    commandfakes::HearHandlers(form);
    // The port travels in the address here, unlike the other tests, which set it on IdTime1.
    form.ComboBox_SeverTime->setCurrentText(QStringLiteral("ntp://127.0.0.1:%1").arg(server.Port()));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    commandfakes::WaitForCommands(form);
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    commandfakes::WaitForCommands(form);

    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, "系统时间校验成功！");
    const auto calls = timedated.Calls();
    // Two presses but one call: getting the time with Button1 must not touch the clock.
    ASSERT_EQ(calls.size(), 1u);
    // The measured 2.5 s in microseconds, sent as an offset and not as a time of day, so the
    // service applies it to the clock as it stands when it acts.
    EXPECT_EQ(calls[0].usec, 2'500'000);
    EXPECT_TRUE(calls[0].relative);
    EXPECT_TRUE(calls[0].interactive);
}

}  // namespace

namespace {

const QString kStartText = QStringLiteral("绿色版 免安装 无广告 无插件");

// Waits for the window's start-up question to be answered (its bound, and a margin).
void WaitForTheCheck(const TForm1& form) {
    QElapsedTimer waited;
    // qWait runs the event loop between looks, which lets the answer reach the window.
    waited.start();
    while (form.AutomaticSyncCheckInFlight() && waited.elapsed() < 10000) QTest::qWait(5);
    // A fatal assertion leaves only this helper; the calling test carries on with its own checks.
    ASSERT_FALSE(form.AutomaticSyncCheckInFlight()) << "the time service's answer did not come";
}

struct StartCase {
    const char* name;
    bustest::ServiceState service;
    // Applied only when the service is Answering; the On in the NoService and NoBus rows has no
    // effect.
    bustest::NtpProperty ntp;
    const char* status;  // null: the window's first text stays
};

TEST(WindowStartUp, SaysWhetherTheSystemKeepsItsClockInStep) {
    TestApp();
    commandfakes::ForgetServerAddress();
    bustest::PrivateSystemBus bus;
    const StartCase cases[] = {
        {"On", bustest::ServiceState::Answering, bustest::NtpProperty::On, "系统已开启自动时间同步"},
        {"Off", bustest::ServiceState::Answering, bustest::NtpProperty::Off, "系统未开启自动时间同步"},
        {"NoProperty", bustest::ServiceState::Answering, bustest::NtpProperty::Missing, nullptr},
        {"NoService", bustest::ServiceState::NoService, bustest::NtpProperty::On, nullptr},
        {"NoBus", bustest::ServiceState::NoBus, bustest::NtpProperty::On, nullptr},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<bustest::FakeTimedated> timedated;
        if (c.service == bustest::ServiceState::Answering) {
            timedated = std::make_unique<bustest::FakeTimedated>(bus.Address());
            ASSERT_TRUE(timedated->Ready());
            timedated->SetNtp(c.ntp);
        }
        if (c.service == bustest::ServiceState::NoBus) {
            bus.UseNoBus();
        } else {
            bus.UseBus();
        }
        TForm1 form;
        form.show();
        WaitForTheCheck(form);
        EXPECT_EQ(form.StatusPanel(0)->text(), c.status ? QString::fromUtf8(c.status) : kStartText);
        if (timedated) {
            // The row with the property missing counts too: a failed read is not repeated.
            EXPECT_EQ(timedated->NtpReads(), 1) << "asked once, at start";
        }
        EXPECT_FALSE(form.CommandRunning()) << "no server is asked by itself";
    }
}

// A slow service: the window paints and takes presses meanwhile, and a command's text that
// came first is not overwritten by the late answer.
TEST(WindowStartUp, ALateAnswerLeavesTheCommandsTextAndNeverHoldsTheWindow) {
    TestApp();
    commandfakes::ForgetServerAddress();
    commandfakes::ModalBoxCloser boxes;
    fakes::FakeZone zone = fakes::EastEight();
    clocksvc::ScopedZoneSource zoneInstalled{zone};
    bustest::PrivateSystemBus bus;
    bustest::FakeTimedated timedated(bus.Address());
    ASSERT_TRUE(timedated.Ready());
    timedated.SetNtp(bustest::NtpProperty::On);
    // Long enough for a loopback get time to finish first, and far below the 10 s bound of
    // WaitForTheCheck.
    timedated.DelayNtpReads(std::chrono::milliseconds(600));
    bus.UseBus();
    timeserver::ScriptedTimeServer server(timeserver::CountThenClose(3574368000u));

    QElapsedTimer sinceStart;
    sinceStart.start();
    TForm1 form;
    commandfakes::HearHandlers(form);
    form.ComboBox_SeverTime->setCurrentText("127.0.0.1");
    form.IdTime1->SetPort(server.Port());
    form.show();
    qint64 firedAfter = -1;
    // Armed before the press, so it can fire only if the event loop keeps turning during the wait;
    // -1 left in place means it did not fire.
    QTimer::singleShot(50, &form, [&] { firedAfter = sinceStart.elapsed(); });
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    commandfakes::WaitForCommands(form);
    // Makes sure the order under test really happened: had the service answered first, the text
    // check below would prove nothing.
    ASSERT_TRUE(form.AutomaticSyncCheckInFlight()) << "the answer came before the get time ended";
    WaitForTheCheck(form);
    EXPECT_TRUE(form.StatusPanel(0)->text().startsWith("本机时间")) << form.StatusPanel(0)->text().toStdString();
    EXPECT_GE(firedAfter, 0);
    // A loop blocked on the 600 ms read could not fire the 50 ms timer before 600 ms, so 400 tells
    // the two apart with room for a slow start.
    EXPECT_LT(firedAfter, 400) << "the window's loop turned while the service was silent";
}

}  // namespace
