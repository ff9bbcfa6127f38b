// Get time and sync with the address forms of the server box: "ntp://host[:port]" against
// the scripted loopback NTP server, "host:port" against the scripted Time Protocol server.
// Our side's SNTP clocks are fakes, so every offset, time and step is exact; the clock is a
// recording back end.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "CommandFakes.h"
#include "app/HistoryDialog.h"
#include "app/NetworkTimeText.h"
#include "app/ServerMemory.h"
#include "app/SettingsDialog.h"
#include "app/Unit1.h"
#include "app/locale/UserLocale.h"
#include "core/base/rtl/Clocks.h"
#include "tests/support/OpenPolicy.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/ScriptedTimeServer.h"
#include "tests/support/ScriptedUdpServer.h"

using commandfakes::ModalBoxCloser;
using timeserver::ScriptedUdpServer;
using timeserver::UdpReply;
using timeserver::UdpScript;

namespace {

constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kT1 = 1'365'379'200LL * 1'000'000'000;  // 2013-04-08 00:00 UTC: 08:00 at 8 h east
constexpr std::uint32_t kKnownCount = 3574368000u;             // the same instant as a Time Protocol count

rtl::TFormatSettings FixedSettings() {
    rtl::TFormatSettings s;
    s.ShortDateFormat = "yyyy/m/d";
    s.LongTimeFormat = "h:nn:ss";
    s.DateSeparator = "/";
    s.TimeSeparator = ":";
    return s;
}

// Our real-time clock stands at kT1 and each monotonic reading is 10 ms after the one
// before: a query reads it three times, so its answer comes at T4 = T1 + 10 ms.
// An answer that measures exactly offsetNs with the fake clocks.
UdpReply ExactAnswer(std::int64_t offsetNs) {
    UdpReply r;
    r.fixedTimes = true;
    r.receive = timeserver::NtpFromUnixNs(kT1 + offsetNs + 4 * kMs);
    r.transmit = timeserver::NtpFromUnixNs(kT1 + offsetNs + 6 * kMs);
    return r;
}

// Records what it is asked and answers as told; never near the real clock.
class RecordingBackEnd : public clocksvc::ClockBackEnd {
public:
    struct Step {
        std::int64_t micros;
        std::string server;
    };
    clocksvc::ClockOutcome SetClock(const clocksvc::ClockTarget& target) override {
        sets.push_back(target);
        return answer;
    }
    clocksvc::ClockOutcome StepClock(std::int64_t micros, const std::string& server) override {
        steps.push_back({micros, server});
        return answer;
    }
    clocksvc::ClockOutcome answer = clocksvc::ClockOutcome::Set;
    std::vector<clocksvc::ClockTarget> sets;
    std::vector<Step> steps;
};

class AddressForms : public ::testing::Test {
protected:
    void SetUp() override {
        sntp::TSntpClient::ForgetKissesOfDeath();
        commandfakes::ForgetServerAddress();
        form = std::make_unique<TForm1>();
        form->SetFormatSettings(FixedSettings());
        commandfakes::HearHandlers(*form);
        form->SntpClient1->SetTimeout(300);  // silence ends the query soon
        form->ComboBox_SeverTime->setCurrentText("127.0.0.1");
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    void TearDown() override {
        form.reset();
        sntp::TSntpClient::ForgetKissesOfDeath();
    }

    QString status() const { return form->StatusPanel(0)->text(); }
    QString ntpAddress() const { return QStringLiteral("ntp://127.0.0.1:%1").arg(ntp.Port()); }
    void getTime(const QString& address) {
        form->ComboBox_SeverTime->setCurrentText(address);
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        commandfakes::WaitForCommands(*form);
    }
    void sync() {
        QTest::mouseClick(form->Button2, Qt::LeftButton);
        commandfakes::WaitForCommands(*form);
    }

    QApplication& app = TestApp();
    fakes::FakeZone zone = fakes::EastEight();
    clocksvc::ScopedZoneSource zoneInstalled{zone};
    fakes::SteppingClocks clocks{kT1, 10 * kMs};
    rtl::ScopedClockSource clocksInstalled{clocks};
    RecordingBackEnd clock;
    clocksvc::ScopedClockBackEnd clockInstalled{clock};
    clocksync::ScopedPolicy anyStep{fakes::OpenPolicy()};
    ScriptedUdpServer ntp{UdpScript{}};
    commandfakes::FakeLocalClock localClock{[] { return rtl::EncodeDate(2013, 4, 8) + rtl::EncodeTime(8, 0, 5, 250); }};
    commandfakes::StillLines lines;  // what a get time showed stays on the time lines
    std::unique_ptr<TForm1> form;
    ModalBoxCloser boxes;
};

// ---- get time over SNTP ----------------------------------------------------------

struct SntpTimeCase {
    const char* name;
    const char* loopback;  // where the server listens
    std::int64_t offsetNs;
    const char* network;  // Label2
    const char* status;
};

void PrintTo(const SntpTimeCase& c, std::ostream* os) { *os << c.name; }

class SntpGetTime : public AddressForms, public ::testing::WithParamInterface<SntpTimeCase> {};

TEST_P(SntpGetTime, ShowsMillisecondsAndTheOffset) {
    const SntpTimeCase c = GetParam();
    ScriptedUdpServer server{UdpScript{ExactAnswer(c.offsetNs)}, c.loopback};
    const QString host = QString::fromLatin1(c.loopback).contains(':')
                             ? QStringLiteral("[%1]").arg(QString::fromLatin1(c.loopback))
                             : QString::fromLatin1(c.loopback);
    getTime(QStringLiteral("ntp://%1:%2").arg(host).arg(server.Port()));
    EXPECT_EQ(form->Label2->text(), QString::fromUtf8(c.network));
    EXPECT_EQ(form->Label1->text(), "系统时间：2013/4/8 8:00:05.250");
    EXPECT_EQ(status(), QString::fromUtf8(c.status));
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_EQ(server.Requests(), 1u);
    EXPECT_TRUE(clock.steps.empty() && clock.sets.empty()) << "get time never sets the clock";
}

INSTANTIATE_TEST_SUITE_P(Offsets, SntpGetTime,
                         ::testing::Values(
                             // The network time is T4 (T1 + 10 ms) plus the offset.
                             SntpTimeCase{"LocalBehind", "127.0.0.1", 123'456'789, "网络时间：2013/4/8 8:00:00.133",
                                          "本机时间比网络时间慢 0.123 秒"},
                             SntpTimeCase{"LocalAheadOverIPv6", "::1", -1'500'000'000, "网络时间：2013/4/8 7:59:58.510",
                                          "本机时间比网络时间快 1.500 秒"},
                             // 0.3 ms, within the interval of sources::OffsetOf: half of MINDISP
                             // (above half the 8 ms delay), the precisions and the 5 ms allowance.
                             SntpTimeCase{"InStep", "127.0.0.1", 300'000, "网络时间：2013/4/8 8:00:00.010",
                                          "本机时间与网络时间一致（误差 ±0.010 秒以内）"}),
                         [](const ::testing::TestParamInfo<SntpTimeCase>& i) { return std::string(i.param.name); });

// ---- failures ---------------------------------------------------------------------

struct FailureCase {
    const char* name;
    UdpScript script;
    const char* address;  // "%1" stands for the scripted server's port
    std::size_t requests;
    const char* box;  // "%1": the address as asked
    const char* status;
};

const char* const kBusy = "时间服务器繁忙！";
const char* const kBadAddressBox =
    "服务器地址无效：%1\n可用的写法：\n主机名\n主机名:端口\nntp://主机名[:端口]\nnts://主机名[:端口]\n（端口为 1 到 "
    "65535）";
const char* const kBadAddressStatus = "网络时间未获取：服务器地址无效";

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class GetTimeFailure : public AddressForms, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(GetTimeFailure, SaysWhyAndClearsTheTimeLines) {
    const FailureCase c = GetParam();
    ntp.SetStanding({ExactAnswer(5 * kMs)});
    getTime(ntpAddress());  // an earlier answer on the time lines
    ASSERT_TRUE(form->Label2->text().startsWith("网络时间：2013/4/8"));
    const std::size_t before = ntp.Requests();

    ntp.SetStanding(c.script);
    const QString address = QString::fromLatin1(c.address).arg(ntp.Port());
    getTime(address);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, QString::fromUtf8(c.box).arg(address));
    EXPECT_EQ(status(), QString::fromUtf8(c.status));
    EXPECT_EQ(form->Label2->text(), "网络时间：");
    EXPECT_EQ(form->Label1->text(), "系统时间：");
    EXPECT_EQ(ntp.Requests() - before, c.requests);

    // A sync after it fails too (an ntp:// address is asked again) and sets nothing.
    sync();
    EXPECT_EQ(status(), "时间服务器繁忙...");
    EXPECT_TRUE(clock.steps.empty() && clock.sets.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, GetTimeFailure,
    ::testing::Values(FailureCase{"KissOfDeath",
                                  {timeserver::KissOfDeath("DENY")},
                                  "ntp://127.0.0.1:%1",
                                  1,
                                  kBusy,
                                  "网络时间未获取：服务器拒绝提供时间（kiss-o'-death DENY）"},
                      FailureCase{"KissOfDeathRate",
                                  {timeserver::KissOfDeath("RATE")},
                                  "ntp://127.0.0.1:%1",
                                  1,
                                  kBusy,
                                  "网络时间未获取：服务器要求降低查询频率（kiss-o'-death RATE）"},
                      FailureCase{"Silence", {}, "ntp://127.0.0.1:%1", 1, kBusy, "网络时间未获取：服务器无应答"},
                      FailureCase{"BrokenAnswer",
                                  {timeserver::RawReply({1, 2, 3})},
                                  "ntp://127.0.0.1:%1",
                                  1,
                                  "服务器的应答不可用！",
                                  "网络时间未获取：服务器的应答不可用"},
                      FailureCase{"NtpPortZero", {}, "ntp://127.0.0.1:0", 0, kBadAddressBox, kBadAddressStatus},
                      FailureCase{"NtpPortTooLarge", {}, "ntp://127.0.0.1:65536", 0, kBadAddressBox, kBadAddressStatus},
                      FailureCase{"TimePortNotANumber", {}, "127.0.0.1:%1x", 0, kBadAddressBox, kBadAddressStatus},
                      FailureCase{"TimePortEmpty", {}, "127.0.0.1:", 0, kBadAddressBox, kBadAddressStatus}),
    [](const ::testing::TestParamInfo<FailureCase>& i) { return std::string(i.param.name); });

// ---- sync over SNTP ---------------------------------------------------------------

TEST_F(AddressForms, SyncStepsTheClockByTheMeasuredOffset) {
    ntp.SetStanding({ExactAnswer(123'456'789)});
    getTime(ntpAddress());
    ntp.SetStanding({ExactAnswer(-2'000'000'400)});  // the clock is asked anew
    boxes.SetProbe([&](QMessageBox&) { return status(); });
    sync();  // the address in the box
    ASSERT_EQ(clock.steps.size(), 1u);
    EXPECT_EQ(clock.steps[0].micros, -2'000'000);  // to the microsecond, never to the second
    EXPECT_EQ(clock.steps[0].server, "127.0.0.1:" + std::to_string(ntp.Port()));
    EXPECT_TRUE(clock.sets.empty()) << "no local calendar fields";
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, "系统时间校验成功！");
    EXPECT_EQ(boxes.seen[0].whileOpen, "请稍候正在校验时间...");
    EXPECT_EQ(status(), "请稍候正在校验时间...");
    EXPECT_EQ(ntp.Requests(), 2u);
}

TEST_F(AddressForms, SyncThatIsRefusedSaysWhy) {
    ntp.SetStanding({ExactAnswer(5 * kMs)});
    getTime(ntpAddress());
    clock.answer = clocksvc::ClockOutcome::NoRight;
    sync();
    ASSERT_EQ(clock.steps.size(), 1u);
    EXPECT_EQ(clock.steps[0].micros, 5000);
    EXPECT_EQ(status(), "系统时间未校验：没有修改系统时间的权限");
    EXPECT_TRUE(boxes.seen.empty());
}

TEST_F(AddressForms, SyncWhoseQueryFailsSaysTheServerIsBusy) {
    ntp.SetStanding({ExactAnswer(5 * kMs)});
    getTime(ntpAddress());
    ntp.SetStanding({timeserver::KissOfDeath("RATE")});
    sync();
    EXPECT_EQ(status(), "时间服务器繁忙...");
    EXPECT_TRUE(clock.steps.empty());
    EXPECT_TRUE(boxes.seen.empty());
}

// ---- a step beyond the bound ------------------------------------------------------

// The bound of 1000 s and a build day long before the fake clock's 2013.
clocksync::Policy BoundedPolicy() {
    clocksync::Policy p;
    p.maxStepSeconds = 1000;
    p.notBeforeUnixSeconds = 946'684'800;  // 2000-01-01
    return p;
}

struct LargeStepCase {
    const char* name;
    std::int64_t offsetNs;       // at the first query of the sync
    std::int64_t offsetAgainNs;  // at the query after a yes
    QMessageBox::StandardButton answer;
    bool asked;                  // a box put the step to the user
    std::int64_t steppedMicros;  // 0: the clock was left alone
    const char* status;          // after the sync; empty: the success box's wait text
};

void PrintTo(const LargeStepCase& c, std::ostream* os) { *os << c.name; }

class LargeStep : public AddressForms, public ::testing::WithParamInterface<LargeStepCase> {};

TEST_P(LargeStep, IsPutToTheUserFirst) {
    const LargeStepCase c = GetParam();
    clocksync::ScopedPolicy bounded{BoundedPolicy()};
    ntp.Push({ExactAnswer(c.offsetNs)});
    ntp.SetStanding({ExactAnswer(c.offsetAgainNs)});
    boxes.SetAnswer(c.answer);
    form->ComboBox_SeverTime->setCurrentText(ntpAddress());
    sync();

    const QString server = QStringLiteral("127.0.0.1:%1").arg(ntp.Port());
    std::size_t box = 0;
    if (c.asked) {
        ASSERT_GE(boxes.seen.size(), 1u);
        // What the user sees: the server, both times (the fake clock at 8:00 in the east-8
        // zone) and the difference, and no is the default.
        const QString network = DateTimeWithMillisecondsText(
            rtl::EncodeDate(2013, 4, 8) + (8.0 * 3600 + static_cast<double>(c.offsetNs) / 1e9) / 86400.0,
            FixedSettings());
        EXPECT_EQ(boxes.seen[0].text,
                  QStringLiteral("服务器：%1\n网络时间：%2\n系统时间：2013/4/8 8:00:00.000\n%3，超过 "
                                 "1000 秒。\n仍要按服务器的时间校对本机时间吗？")
                      .arg(server, network, ClockOffsetText(c.offsetNs)));
        EXPECT_EQ(boxes.seen[0].defaultButton, QMessageBox::No);
        box = 1;
    }
    if (c.steppedMicros != 0) {
        ASSERT_EQ(clock.steps.size(), 1u);
        EXPECT_EQ(clock.steps[0].micros, c.steppedMicros);
        ASSERT_EQ(boxes.seen.size(), box + 1);
        EXPECT_EQ(boxes.seen[box].text, "系统时间校验成功！");
    } else {
        EXPECT_TRUE(clock.steps.empty());
        EXPECT_EQ(boxes.seen.size(), box);
        EXPECT_EQ(status(), QString::fromUtf8(c.status));
    }
    // A yes asks the server anew: time has passed while the box was open.
    EXPECT_EQ(ntp.Requests(), c.asked && c.answer == QMessageBox::Yes ? 2u : 1u);
    EXPECT_FALSE(form->CommandRunning());
}

constexpr std::int64_t kHour = 3'600'000'000'000;

INSTANTIATE_TEST_SUITE_P(
    Bound, LargeStep,
    ::testing::Values(
        LargeStepCase{"WithinTheBoundNoQuestion", 999'000'000'000, 0, QMessageBox::NoButton, false, 999'000'000, ""},
        LargeStepCase{"AheadDeclined", kHour, kHour, QMessageBox::No, true, 0,
                      "系统时间未校验：与网络时间相差超过 1000 秒，已取消"},
        LargeStepCase{"BehindDeclined", -kHour, -kHour, QMessageBox::No, true, 0,
                      "系统时间未校验：与网络时间相差超过 1000 秒，已取消"},
        LargeStepCase{"AheadConfirmed", kHour, kHour + 5 * kMs, QMessageBox::Yes, true, 3'600'005'000, ""},
        // The server's answer moved by more than a minute beyond what the user agreed to.
        LargeStepCase{"ConfirmedButMovedOn", kHour, 2 * kHour, QMessageBox::Yes, true, 0,
                      "系统时间未校验：网络时间与本机时间相差过大"},
        // Asked again, the server answers the other way round: as large, but not what the
        // user agreed to.
        LargeStepCase{"ConfirmedButReversed", kHour, -kHour, QMessageBox::Yes, true, 0,
                      "系统时间未校验：网络时间与本机时间相差过大"}),
    [](const ::testing::TestParamInfo<LargeStepCase>& i) { return std::string(i.param.name); });

// The Time Protocol's own sync puts a large step to the user the same way, and a yes sets
// the server's second.
TEST_F(AddressForms, TimeProtocolStepBeyondTheBoundIsPutToTheUser) {
    clocksync::ScopedPolicy bounded{BoundedPolicy()};
    timeserver::ScriptedTimeServer tcp(timeserver::CountThenClose(kKnownCount + 3600));
    boxes.SetAnswer(QMessageBox::Yes);
    form->ComboBox_SeverTime->setCurrentText(QStringLiteral("127.0.0.1:%1").arg(tcp.Port()));
    sync();
    ASSERT_EQ(boxes.seen.size(), 2u);
    EXPECT_TRUE(boxes.seen[0].text.startsWith(
        QStringLiteral("服务器：127.0.0.1:%1\n网络时间：2013/4/8 9:00:00").arg(tcp.Port())))
        << boxes.seen[0].text.toStdString();
    EXPECT_EQ(boxes.seen[1].text, "系统时间校验成功！");
    ASSERT_EQ(clock.sets.size(), 1u);
    EXPECT_EQ(clock.sets[0].utcMicroseconds, (1'365'379'200LL + 3600) * 1'000'000 + 500'000);
    EXPECT_EQ(tcp.Accepted(), 2u);
}

// The Time Protocol's re-query after a yes: the clock takes the new answer only when it still
// asks for the step the user saw, within a minute and the same way round.
struct ReQueryCase {
    const char* name;
    std::int64_t againSeconds;  // the second answer's count against the clock (the first: +1500 s)
    bool set;
};

void PrintTo(const ReQueryCase& c, std::ostream* os) { *os << c.name; }

class TimeProtocolReQuery : public AddressForms, public ::testing::WithParamInterface<ReQueryCase> {};

TEST_P(TimeProtocolReQuery, SetsOnlyTheStepTheUserSaw) {
    const ReQueryCase c = GetParam();
    clocksync::ScopedPolicy bounded{BoundedPolicy()};
    timeserver::ScriptedTimeServer tcp(
        timeserver::CountThenClose(static_cast<std::uint32_t>(kKnownCount + c.againSeconds)));
    tcp.Push(timeserver::CountThenClose(kKnownCount + 1500));
    boxes.SetAnswer(QMessageBox::Yes);
    form->ComboBox_SeverTime->setCurrentText(QStringLiteral("127.0.0.1:%1").arg(tcp.Port()));
    sync();

    // The box showed the first answer: 1500 s and the half second to the count's middle.
    ASSERT_GE(boxes.seen.size(), 1u);
    EXPECT_TRUE(boxes.seen[0].text.startsWith(
        QStringLiteral("服务器：127.0.0.1:%1\n网络时间：2013/4/8 8:25:00.500\n").arg(tcp.Port())))
        << boxes.seen[0].text.toStdString();
    EXPECT_EQ(tcp.Accepted(), 2u) << "a yes asks the server again";
    if (c.set) {
        ASSERT_EQ(clock.sets.size(), 1u);
        EXPECT_EQ(clock.sets[0].utcMicroseconds, (1'365'379'200LL + c.againSeconds) * 1'000'000 + 500'000);
        ASSERT_EQ(boxes.seen.size(), 2u);
        EXPECT_EQ(boxes.seen[1].text, "系统时间校验成功！");
    } else {
        EXPECT_TRUE(clock.sets.empty() && clock.steps.empty());
        EXPECT_EQ(boxes.seen.size(), 1u) << "no success box";
        EXPECT_EQ(status(), "系统时间未校验：网络时间与本机时间相差过大");
    }
    EXPECT_FALSE(form->CommandRunning());
}

INSTANTIATE_TEST_SUITE_P(Answers, TimeProtocolReQuery,
                         ::testing::Values(ReQueryCase{"ReversedIsNotSet", -1500, false},
                                           ReQueryCase{"TwentySecondsFurtherIsSet", 1520, true},
                                           ReQueryCase{"MoreThanAMinuteFurtherIsNotSet", 1561, false}),
                         [](const ::testing::TestParamInfo<ReQueryCase>& i) { return std::string(i.param.name); });

// Within a minute of the step the user saw, but the other way round: not the step agreed to.
TEST_F(AddressForms, AConfirmedStepThatTurnsRoundWithinAMinuteIsNotSet) {
    clocksync::Policy tight = BoundedPolicy();
    tight.maxStepSeconds = 10;
    clocksync::ScopedPolicy bounded{tight};
    ntp.Push({ExactAnswer(25'000 * kMs)});
    ntp.SetStanding({ExactAnswer(-25'000 * kMs)});
    boxes.SetAnswer(QMessageBox::Yes);
    form->ComboBox_SeverTime->setCurrentText(ntpAddress());
    sync();
    ASSERT_EQ(boxes.seen.size(), 1u) << "the large-step box, and no success box";
    EXPECT_TRUE(boxes.seen[0].text.contains(QStringLiteral("超过 10 秒"))) << boxes.seen[0].text.toStdString();
    EXPECT_TRUE(clock.steps.empty());
    EXPECT_EQ(status(), "系统时间未校验：网络时间与本机时间相差过大");
    EXPECT_EQ(ntp.Requests(), 2u);
}

// ---- host:port: the Time Protocol on that port --------------------------------------

TEST_F(AddressForms, HostAndPortAskTheTimeProtocolThere) {
    timeserver::ScriptedTimeServer tcp(timeserver::CountThenClose(kKnownCount));
    const std::uint16_t ownPort = form->IdTime1->Port();
    ASSERT_NE(ownPort, tcp.Port());
    getTime(QStringLiteral("127.0.0.1:%1").arg(tcp.Port()));
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_EQ(form->Label2->text(), "网络时间：2013/4/8 8:00:00");  // no milliseconds here
    EXPECT_EQ(form->Label1->text(), "系统时间：2013/4/8 8:00:05");
    // The count's second at its middle (T1 + 0.5 s) against the exchange's middle (the answer
    // at T1, 10 ms after the connect): 0.505 s, no more than its error, so the clocks agree.
    EXPECT_EQ(status(), "本机时间与网络时间一致（误差 ±0.505 秒以内）");
    EXPECT_EQ(form->IdTime1->Host(), "127.0.0.1");
    EXPECT_EQ(form->IdTime1->Port(), tcp.Port());

    sync();
    ASSERT_EQ(clock.sets.size(), 1u);
    EXPECT_EQ(clock.sets[0].utcMicroseconds, 1'365'379'200LL * 1'000'000 + 500'000);  // the second's middle
    EXPECT_TRUE(clock.steps.empty());
    EXPECT_EQ(tcp.Accepted(), 2u);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, "系统时间校验成功！");

    // The combo box kept its stored entries and took no typed one.
    EXPECT_EQ(form->ComboBox_SeverTime->count(), 8);
    // A plain address asks on IdTime1's own port again.
    form->IdTime1->SetConnectTimeout(300);
    getTime("127.0.0.1");
    EXPECT_EQ(form->IdTime1->Port(), ownPort);
}

// [v6]:port reaches a Time Protocol server on the IPv6 loopback, for get time and sync.
TEST_F(AddressForms, BracketedIPv6AndPortAskTheTimeProtocolThere) {
    if (!timeserver::HasIPv6Loopback()) GTEST_SKIP() << "no IPv6 loopback here";
    timeserver::ScriptedTimeServer tcp(timeserver::CountThenClose(kKnownCount), timeserver::OnIPv6Loopback{});
    getTime(QStringLiteral("[::1]:%1").arg(tcp.Port()));
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_EQ(form->Label2->text(), "网络时间：2013/4/8 8:00:00");
    EXPECT_EQ(form->IdTime1->Host(), "::1");
    sync();
    ASSERT_EQ(clock.sets.size(), 1u);
    EXPECT_EQ(clock.sets[0].utcMicroseconds, 1'365'379'200LL * 1'000'000 + 500'000);  // the second's middle
    EXPECT_EQ(tcp.Accepted(), 2u);
}

// In the C (POSIX) locale dates are written in ISO 8601 order.
TEST_F(AddressForms, CLocaleWritesDatesInIsoOrder) {
    locale_settings::ScopedUserLocale c{QLocale::c()};
    form->ReadLocaleFormatSettings();
    ntp.SetStanding({ExactAnswer(123'456'789)});
    getTime(ntpAddress());
    EXPECT_EQ(form->Label2->text(), "网络时间：2013-04-08 08:00:00.133");
    EXPECT_EQ(form->Label1->text(), "系统时间：2013-04-08 08:00:05.250");
}

// ---- the texts ----------------------------------------------------------------------

struct TextCase {
    const char* longTimeFormat;
    double time;  // of 2013-04-08
    const char* text;
};

class MillisecondText : public ::testing::TestWithParam<TextCase> {};

TEST_P(MillisecondText, FollowsTheSeconds) {
    rtl::TFormatSettings s = FixedSettings();
    s.LongTimeFormat = GetParam().longTimeFormat;
    EXPECT_EQ(DateTimeWithMillisecondsText(rtl::EncodeDate(2013, 4, 8) + GetParam().time, s),
              QString::fromUtf8(GetParam().text));
}

const double kAfternoon = (13 * 3600 + 5 * 60 + 9.0456) / 86400.0;  // 13:05:09.0456

INSTANTIATE_TEST_SUITE_P(Formats, MillisecondText,
                         ::testing::Values(TextCase{"h:nn:ss", kAfternoon, "2013/4/8 13:05:09.046"},
                                           TextCase{"h:nn:ss AMPM", kAfternoon, "2013/4/8 1:05:09.046 PM"},
                                           TextCase{"AMPM h:nn:ss", kAfternoon, "2013/4/8 PM 1:05:09.046"},
                                           TextCase{"hh'h'nn'm'ss's'", kAfternoon, "2013/4/8 13h05m09.046s"},
                                           // Midnight keeps its time; rounding carries into the next second.
                                           TextCase{"h:nn:ss", 0.0, "2013/4/8 0:00:00.000"},
                                           TextCase{"h:nn:ss", 59.9996 / 86400.0, "2013/4/8 0:01:00.000"}));

TEST(ClockDifferenceText, CarriesTheErrorToTheMillisecond) {
    EXPECT_EQ(ClockDifferenceText(512'345'678, 500'999'999), "本机时间比网络时间慢 0.512 秒（误差 ±0.501 秒）");
    EXPECT_EQ(ClockDifferenceText(-1'500'000'000, 500'000'000), "本机时间比网络时间快 1.500 秒（误差 ±0.500 秒）");
}

// A difference no larger than its error says the clocks agree, whichever its sign: the
// measurement cannot tell the clock from the server there.
struct AgreementCase {
    const char* name;
    std::int64_t offsetNs;
    std::int64_t errorNs;
    const char* difference;  // ClockDifferenceText (the Time Protocol)
    const char* offset;      // MeasuredOffsetText (SNTP, NTS)
};

void PrintTo(const AgreementCase& c, std::ostream* os) { *os << c.name; }

class Agreement : public ::testing::TestWithParam<AgreementCase> {};

TEST_P(Agreement, IsSaidWithinTheError) {
    const AgreementCase& c = GetParam();
    EXPECT_EQ(ClockDifferenceText(c.offsetNs, c.errorNs), QString::fromUtf8(c.difference));
    EXPECT_EQ(MeasuredOffsetText(c.offsetNs, c.errorNs), QString::fromUtf8(c.offset));
}

INSTANTIATE_TEST_SUITE_P(
    Differences, Agreement,
    ::testing::Values(AgreementCase{"Behind", 12'345'678, 500'999'999, "本机时间与网络时间一致（误差 ±0.501 秒以内）",
                                    "本机时间与网络时间一致（误差 ±0.501 秒以内）"},
                      AgreementCase{"Ahead", -429'000'000, 500'000'000, "本机时间与网络时间一致（误差 ±0.500 秒以内）",
                                    "本机时间与网络时间一致（误差 ±0.500 秒以内）"},
                      AgreementCase{"AtTheError", 505'000'000, 505'000'000,
                                    "本机时间与网络时间一致（误差 ±0.505 秒以内）",
                                    "本机时间与网络时间一致（误差 ±0.505 秒以内）"},
                      AgreementCase{"ANanosecondBeyond", -505'000'001, 505'000'000,
                                    "本机时间比网络时间快 0.505 秒（误差 ±0.505 秒）", "本机时间比网络时间快 0.505 秒"},
                      AgreementCase{"NoErrorAtAll", 0, -1, "本机时间与网络时间一致（误差 ±0.000 秒以内）",
                                    "本机时间与网络时间一致（误差 ±0.000 秒以内）"},
                      AgreementCase{"SntpBeyondItsMilliseconds", 123'456'789, 4'000'000,
                                    "本机时间比网络时间慢 0.123 秒（误差 ±0.004 秒）",
                                    "本机时间比网络时间慢 0.123 秒"}),
    [](const ::testing::TestParamInfo<AgreementCase>& i) { return std::string(i.param.name); });

TEST(ClockOffsetText, RoundsToTheMillisecond) {
    EXPECT_EQ(ClockOffsetText(499'999), "本机时间与网络时间相差 0.000 秒");
    EXPECT_EQ(ClockOffsetText(-499'999), "本机时间与网络时间相差 0.000 秒");
    EXPECT_EQ(ClockOffsetText(500'000), "本机时间比网络时间慢 0.001 秒");
    EXPECT_EQ(ClockOffsetText(-86'400'123'456'789), "本机时间比网络时间快 86400.123 秒");
}

}  // namespace

namespace {

// ---- settings: further servers, the NTS trust file ---------------------------------

class Settings : public AddressForms {
protected:
    void TearDown() override {
        sarnovik::SetExtraServersSetting({});
        sarnovik::SetNtsCaFileSetting(QString());
        AddressForms::TearDown();
    }
    static QString Address(const ScriptedUdpServer& s) { return QStringLiteral("ntp://127.0.0.1:%1").arg(s.Port()); }
};

// A liar in the box is outvoted by the further servers of the settings: the clock moves by
// the offset of the two that agree, and the status says how many did.
TEST_F(Settings, FurtherServersOutvoteALiar) {
    ScriptedUdpServer liar{UdpScript{ExactAnswer(100'000 * kMs)}};
    ScriptedUdpServer first{UdpScript{ExactAnswer(500 * kMs)}};
    ScriptedUdpServer second{UdpScript{ExactAnswer(501 * kMs)}};
    sarnovik::SetExtraServersSetting({Address(first), QStringLiteral("  "), Address(second)});
    form->ComboBox_SeverTime->setCurrentText(Address(liar));
    sync();
    ASSERT_EQ(clock.steps.size(), 1u);
    EXPECT_NEAR(static_cast<double>(clock.steps[0].micros), 500'500.0, 1'000.0) << "the majority's offset";
    EXPECT_EQ(liar.Requests(), 1u);
    EXPECT_EQ(first.Requests(), 1u);
    EXPECT_EQ(second.Requests(), 1u);
    EXPECT_EQ(status(), "系统时间已校对：3 台服务器中 2 台的时间一致");
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, "系统时间校验成功！");

    // Without them the box's server alone sets the clock, as ever.
    sarnovik::SetExtraServersSetting({});
    sync();
    ASSERT_EQ(clock.steps.size(), 2u);
    EXPECT_NEAR(static_cast<double>(clock.steps[1].micros), 100'000'000.0, 1'000.0);
    EXPECT_EQ(status(), "请稍候正在校验时间...");
}

// Two names of one server count once: the status counts servers, not names.
TEST_F(Settings, TwoNamesOfOneServerCountOnce) {
    ScriptedUdpServer one{UdpScript{ExactAnswer(500 * kMs)}};
    ScriptedUdpServer other{UdpScript{ExactAnswer(501 * kMs)}};
    sarnovik::SetExtraServersSetting({QStringLiteral("ntp://localhost:%1").arg(one.Port()), Address(other)});
    form->ComboBox_SeverTime->setCurrentText(Address(one));
    sync();
    ASSERT_EQ(clock.steps.size(), 1u);
    EXPECT_EQ(status(), "系统时间已校对：2 台服务器中 2 台的时间一致");
}

// Two servers that disagree and a third that says nothing: no majority, the clock stays,
// and the status says how many were asked and answered.
TEST_F(Settings, NoMajorityLeavesTheClockAndSaysHowManyAgreed) {
    ScriptedUdpServer one{UdpScript{ExactAnswer(500 * kMs)}};
    ScriptedUdpServer other{UdpScript{ExactAnswer(90'000 * kMs)}};
    ScriptedUdpServer silent{UdpScript{}};
    sarnovik::SetExtraServersSetting({Address(other), Address(silent)});
    form->ComboBox_SeverTime->setCurrentText(Address(one));
    sync();
    EXPECT_TRUE(clock.steps.empty());
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_EQ(status(), "系统时间未校验：时间服务器之间的时间不一致（询问了 3 台服务器，2 台应答）");
}

// A trust file that cannot be read is named, as sarnovik-cli names it; the setting counts
// from the next command on, without a new start.
TEST_F(Settings, AnUnreadableTrustFileIsNamed) {
    timeserver::ScriptedTimeServer keServer;  // takes the connection; the key exchange stops before TLS
    const QString missing = QStringLiteral("/nonexistent/sarnovik-ca.pem");
    sarnovik::SetNtsCaFileSetting(missing);
    getTime(QStringLiteral("nts://127.0.0.1:%1").arg(keServer.Port()));
    EXPECT_EQ(status(), "网络时间未获取：无法读取 NTS 信任的证书文件 " + missing);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, "无法读取 NTS 信任的证书文件 " + missing + "！");
}

// The settings box shows what is stored and stores what is given.
TEST_F(Settings, TheBoxStoresTheSettings) {
    sarnovik::SetNtsCaFileSetting(QStringLiteral("/nonexistent/a.pem"));
    sarnovik::SettingsDialog box;
    EXPECT_EQ(box.TrustFile->text(), "/nonexistent/a.pem");
    EXPECT_EQ(box.TrustFileNote->text(), "无法读取证书文件 /nonexistent/a.pem");
    box.TrustFile->setText(QString());
    EXPECT_EQ(box.TrustFileNote->text(), QString());
    box.ExtraServers->setPlainText("ntp://127.0.0.1:1\n\n 127.0.0.2:37 \n");
    box.Language->setCurrentIndex(box.Language->findData(QStringLiteral("en")));
    box.Store();
    EXPECT_EQ(sarnovik::NtsCaFileSetting(), QString());
    EXPECT_EQ(sarnovik::ExtraServersSetting(), QStringList({"ntp://127.0.0.1:1", "127.0.0.2:37"}));
    EXPECT_EQ(sarnovik::LanguageSetting(), "en");
    sarnovik::SetLanguageSetting(QString());
}

// ---- the history of offsets ------------------------------------------------------------

class History : public AddressForms {
protected:
    void TearDown() override {
        sntp::TSntpClient::ForgetKissesOfDeath();
        AddressForms::TearDown();
    }
};

// Every get time that brought a time is a point: its time, server, protocol, offset and error.
TEST_F(History, EachMeasurementIsAPointAndALine) {
    ntp.SetStanding({ExactAnswer(123'456'789)});
    getTime(ntpAddress());
    ntp.SetStanding({ExactAnswer(-2'000 * kMs)});
    getTime(ntpAddress());
    ntp.SetStanding(UdpScript{});
    form->SntpClient1->SetTimeout(200);
    getTime(ntpAddress());  // no answer: no point
    ASSERT_EQ(form->Offsets().size(), 2u);
    EXPECT_EQ(form->Offsets()[0].offsetNs, 123'456'789);
    EXPECT_EQ(form->Offsets()[1].offsetNs, -2'000 * kMs);
    EXPECT_EQ(form->Offsets()[0].protocol, "SNTP");
    EXPECT_EQ(form->Offsets()[0].server, ntpAddress());
    EXPECT_GT(form->Offsets()[0].errorNs, 0);

    form->HistoryAction->trigger();
    sarnovik::HistoryDialog* history = form->History();
    ASSERT_NE(history, nullptr);
    EXPECT_TRUE(history->isVisible());
    ASSERT_EQ(history->Table->rowCount(), 2);
    EXPECT_EQ(history->Table->item(0, 0)->text(), "2013-04-08 08:00:05.250");
    EXPECT_EQ(history->Table->item(1, 3)->text(), "-2.000000");
    const QString csv = sarnovik::OffsetCsv(form->Offsets());
    const QStringList lines = csv.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "time,server,protocol,offset_s,error_s,authenticated");
    EXPECT_TRUE(lines[1].startsWith("2013-04-08 08:00:05.250," + ntpAddress() + ",SNTP,0.123457,"))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(",false"));
    history->CopyCsv->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), csv);
}

// A sync's measurements are points too, one for each server asked, under the address it
// was asked by; a server that gave no time is none.
TEST_F(History, EachServerOfASyncIsAPoint) {
    ScriptedUdpServer further{UdpScript{ExactAnswer(502 * kMs)}};
    ScriptedUdpServer silent{UdpScript{}};
    const QString furtherAddress = QStringLiteral("ntp://127.0.0.1:%1").arg(further.Port());
    sarnovik::SetExtraServersSetting({furtherAddress, QStringLiteral("ntp://127.0.0.1:%1").arg(silent.Port())});
    ntp.SetStanding({ExactAnswer(500 * kMs)});
    form->ComboBox_SeverTime->setCurrentText(ntpAddress());
    sync();
    sarnovik::SetExtraServersSetting({});
    ASSERT_EQ(clock.steps.size(), 1u);
    ASSERT_EQ(form->Offsets().size(), 2u);
    EXPECT_EQ(form->Offsets()[0].server, ntpAddress());
    EXPECT_NEAR(static_cast<double>(form->Offsets()[0].offsetNs), 500.0 * kMs, 1.0 * kMs);
    EXPECT_EQ(form->Offsets()[1].server, furtherAddress);
    EXPECT_NEAR(static_cast<double>(form->Offsets()[1].offsetNs), 502.0 * kMs, 1.0 * kMs);
    EXPECT_EQ(form->Offsets()[1].protocol, "SNTP");
}

// "每 64 秒测量一次": on a steady clock the test moves, never sooner than 64 s after the last
// query; no box when it fails; stopped by a kiss-o'-death.
TEST_F(History, PeriodicMeasuringIsPolite) {
    ntp.SetStanding({ExactAnswer(5 * kMs)});
    getTime(ntpAddress());
    ASSERT_EQ(ntp.Requests(), 1u);
    form->ShowHistory();
    form->History()->Periodic->setChecked(true);
    auto* timer = form->findChild<QTimer*>("PoliteTimer");
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 64'000) << "64 s after the get time";

    lines.Advance(63'000 * kMs);
    form->MeasureIfDue();
    commandfakes::WaitForCommands(*form);
    EXPECT_EQ(ntp.Requests(), 1u);
    EXPECT_EQ(timer->interval(), 1'000);
    lines.Advance(1'000 * kMs);
    form->MeasureIfDue();
    commandfakes::WaitForCommands(*form);
    EXPECT_EQ(ntp.Requests(), 2u);
    EXPECT_EQ(form->Offsets().size(), 2u);
    EXPECT_EQ(form->History()->Table->rowCount(), 2);
    form->MeasureIfDue();
    EXPECT_EQ(ntp.Requests(), 2u) << "not again at once";

    // A failure shows no box; a kiss-o'-death ends the measuring and says why.
    ntp.SetStanding({timeserver::KissOfDeath("RATE")});
    lines.Advance(64'000 * kMs);
    form->MeasureIfDue();
    commandfakes::WaitForCommands(*form);
    EXPECT_EQ(ntp.Requests(), 3u);
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_FALSE(form->History()->Periodic->isChecked());
    EXPECT_EQ(form->History()->Note->text(), "网络时间未获取：服务器要求降低查询频率（kiss-o'-death RATE）");
    lines.Advance(1'000'000 * kMs);
    form->MeasureIfDue();
    EXPECT_FALSE(form->CommandRunning());
    EXPECT_EQ(ntp.Requests(), 3u);
    EXPECT_FALSE(timer->isActive());

    // Closing the history ends it too.
    form->History()->Periodic->setChecked(true);
    form->History()->close();
    EXPECT_FALSE(form->History()->Periodic->isChecked());
}

// 设置… and 偏差记录… are in the title bar's menu, the window's context menu and on keys.
TEST_F(History, CommandsAreInTheMenusAndOnKeys) {
    EXPECT_EQ(form->contextMenuPolicy(), Qt::ActionsContextMenu);
    EXPECT_TRUE(form->actions().contains(form->SettingsAction));
    EXPECT_TRUE(form->actions().contains(form->HistoryAction));
    auto* systemMenu = form->findChild<QMenu*>("SkinSystemMenu");
    ASSERT_NE(systemMenu, nullptr);
    EXPECT_TRUE(systemMenu->actions().contains(form->SettingsAction));
    EXPECT_TRUE(systemMenu->actions().contains(form->HistoryAction));
    EXPECT_EQ(form->SettingsAction->text(), "设置…");
    EXPECT_EQ(form->HistoryAction->text(), "偏差记录…");
    EXPECT_EQ(form->SettingsAction->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));

    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form.get(), Qt::Key_H, Qt::ControlModifier);
    ASSERT_NE(form->History(), nullptr);
    EXPECT_TRUE(form->History()->isVisible());
    form->History()->close();

    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QString opened;
    QTimer::singleShot(0, form.get(), [&] {
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget() != nullptr, 5000);
        opened = QApplication::activeModalWidget()->objectName();
        QApplication::activeModalWidget()->close();
    });
    QTest::keyClick(form.get(), Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(opened, "SettingsDialog");
}

}  // namespace
