// The window's sync on Linux without the right to set the clock: the real time-service
// client asks a stand-in on a private bus, and each answer gives its own status line.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>

#include "CommandFakes.h"
#include "app/Unit1.h"
#include "clock/ClockLinux.h"
#include "tests/support/PrivateSystemBus.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/ScriptedTimeServer.h"
#include "tests/support/SyncOutcomeCases.h"

namespace {

// The window never holds the right: the direct path is closed to it here.
class NoRight : public clocksvc::DirectClock {
 public:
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

// Queries wait off the window's thread: a click returns before its command has ended.
void WaitForCommands(const TForm1& form) {
  QElapsedTimer waited;
  waited.start();
  while (form.CommandRunning() && waited.elapsed() < 20000) QTest::qWait(2);
  ASSERT_FALSE(form.CommandRunning()) << "a command did not end within 20 s";
}

TEST(WindowClockService, EachAnswerOfTheTimeServiceHasItsStatusLine) {
  TestApp();
  commandfakes::ModalBoxCloser boxes;
  bustest::PrivateSystemBus bus;
  fakes::FakeZone zone = fakes::EastEight();
  clocksvc::ScopedZoneSource zoneInstalled{zone};
  NoRight direct;
  clocksvc::TimeService service;  // the real sd-bus client
  clocksvc::LinuxClockBackEnd backEnd(direct, service);
  clocksvc::ScopedClockBackEnd installed(backEnd);
  timeserver::ScriptedTimeServer server(timeserver::Script().Close());

  TForm1 form;
  form.HandlerTrace = [&](const char* h) { commandfakes::KeepGetTimeOnLoopback(h, form.ComboBox_SeverTime); };
  form.ComboBox_SeverTime->setCurrentText("127.0.0.1");
  form.IdTime1->SetPort(server.Port());
  server.Push(timeserver::CountThenClose(3574368000u));  // 2013-04-08 00:00 UTC
  QTest::mouseClick(form.Button1, Qt::LeftButton);       // sets the host
  WaitForCommands(form);
  ASSERT_EQ(form.IdTime1->Host(), "127.0.0.1");

  for (const bustest::SyncOutcomeCase& c : bustest::SyncOutcomeCases()) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<bustest::FakeTimedated> timedated;
    if (c.service == bustest::ServiceState::Answering) {
      timedated = std::make_unique<bustest::FakeTimedated>(bus.Address());
      ASSERT_TRUE(timedated->Ready());
      timedated->Answer(c.errorName);
    }
    if (c.service == bustest::ServiceState::NoBus) {
      bus.UseNoBus();
    } else {
      bus.UseBus();
    }
    boxes.seen.clear();
    server.Push(timeserver::CountThenClose(3574368000u));
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    WaitForCommands(form);
    EXPECT_EQ(form.StatusPanel(0)->text(), QString::fromUtf8(c.windowStatus));
    EXPECT_EQ(form.IdTime1->LastSyncOutcome(), c.outcome);
    if (c.outcome == clocksvc::ClockOutcome::Set) {
      ASSERT_EQ(boxes.seen.size(), 1u);
      EXPECT_EQ(boxes.seen[0].text, "系统时间校验成功！");
    } else {
      EXPECT_TRUE(boxes.seen.empty());
    }
    if (timedated) {
      const auto calls = timedated->Calls();
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_EQ(calls[0].usec, 1365379200LL * 1'000'000);
      EXPECT_FALSE(calls[0].relative);
      EXPECT_TRUE(calls[0].interactive);
    }
  }
}

}  // namespace
