// Get time and sync, pressed as a user presses them, against the scripted loopback
// server, with a fake zone (8 h east), a recording clock and fixed format settings.
// The window's settings live in the test program's own folder (TestApp).

#include <gtest/gtest.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "CommandFakes.h"
#include "SilentListener.h"
#include "tests/support/OpenPolicy.h"
#include "tests/support/QtTestApp.h"
#include "app/Application.h"
#include "app/Unit1.h"
#include "app/locale/LocaleFormatSettings.h"
#include "app/locale/UserLocale.h"
#include "core/base/rtl/Clocks.h"
#include "app/skin/TSkinData.h"
#include "tests/support/ScriptedTimeServer.h"
#include "core/protocols/rfc868/IdTime.h"

using namespace std::chrono_literals;
using commandfakes::ModalBoxCloser;
using commandfakes::SeenBox;
using timeserver::CountThenClose;
using timeserver::Script;
using timeserver::ScriptedTimeServer;

namespace {

constexpr std::uint32_t kKnownCount = 3574368000u;                // 2013-04-08 00:00 UTC: 08:00 at 8 h east
constexpr std::uint32_t kLaterCount = kKnownCount + 3600 + 61;    // 09:01:01 local
constexpr std::uint32_t kLocalMidnight = kKnownCount - 8 * 3600;  // 2013-04-08 00:00 local

const QString kKnownText = "网络时间：2013/4/8 8:00:00";
const QString kLaterText = "网络时间：2013/4/8 9:01:01";
const QString kSystemText = "系统时间：2013/4/8 8:00:05";

// Our real-time clock stands at 2013-04-08 00:00:05 UTC, and a query takes 10 ms on the
// monotonic clock: the count's second, taken at its middle, is 4.495 s behind us, within
// half a second and half the exchange.
constexpr std::int64_t kRealTimeNs = (1'365'379'200LL + 5) * 1'000'000'000;
const QString kKnownStatus = "本机时间比网络时间快 4.495 秒（误差 ±0.505 秒）";
const QString kLaterStatus = "本机时间比网络时间慢 3656.505 秒（误差 ±0.505 秒）";

// Fixed settings, so that every expected text is exact on any machine.
rtl::TFormatSettings FixedSettings() {
    rtl::TFormatSettings s;
    s.ShortDateFormat = "yyyy/m/d";
    s.LongTimeFormat = "h:nn:ss";
    s.DateSeparator = "/";
    s.TimeSeparator = ":";
    return s;
}

bool SameSettings(const rtl::TFormatSettings& a, const rtl::TFormatSettings& b) {
    return a.ShortDateFormat == b.ShortDateFormat && a.LongTimeFormat == b.LongTimeFormat &&
           a.DateSeparator == b.DateSeparator && a.TimeSeparator == b.TimeSeparator &&
           a.TimeAMString == b.TimeAMString && a.TimePMString == b.TimePMString;
}

class Commands : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        commandfakes::ForgetServerAddress();
        form = std::make_unique<TForm1>();
        form->SetFormatSettings(FixedSettings());
        commandfakes::HearHandlers(*form, [this](const char* h) { log << QString::fromLatin1(h); });
        // Loopback only, ever: the box is changed before any press.
        form->ComboBox_SeverTime->setCurrentText("127.0.0.1");
        form->IdTime1->SetPort(server.Port());
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    void TearDown() override {
        boxes.SetProbe({});
        form.reset();
        server.WaitFinished(server.Accepted(), 2s);
    }

    QString status() const { return form->StatusPanel(0)->text(); }
    // A press, then the window's event loop until every command taken has ended: the
    // queries wait off the window's thread.
    void getTime() {
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        waitForCommands();
    }
    void sync() {
        QTest::mouseClick(form->Button2, Qt::LeftButton);
        waitForCommands();
    }
    void showActive() {
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    void waitForCommands() {
        QElapsedTimer waited;
        waited.start();
        while (form->CommandRunning() && waited.elapsed() < 20000) QTest::qWait(2);
        ASSERT_FALSE(form->CommandRunning()) << "a command did not end within 20 s";
    }

    // The texts of the window at the moment the zone is asked, that is inside a query.
    QString duringQuery;

    class ObservedZone : public fakes::FakeZone {
    public:
        explicit ObservedZone(Commands& t) : fakes::FakeZone(fakes::EastEight()), t_(t) {}
        clocksvc::ZoneState Query(clocksvc::TimeZoneRecord& record) override {
            t_.log << "zone";
            if (t_.form) t_.duringQuery = t_.status() + "|" + QString::fromStdString(t_.form->IdTime1->Host());
            if (failing) return clocksvc::ZoneState::Invalid;
            return FakeZone::Query(record);
        }
        bool failing = false;

    private:
        Commands& t_;
    };

    QApplication& app = TestApp();  // first: the box closer's timer needs it
    QStringList log;
    commandfakes::RecordingOpener opener;
    QStringList& opened = opener.opened;
    rtl::TDateTime systemNow = rtl::EncodeDate(2013, 4, 8) + rtl::EncodeTime(8, 0, 5, 0);
    commandfakes::FakeLocalClock localClock{[this] {
        log << "now";
        return systemNow;
    }};
    ScriptedTimeServer server{CountThenClose(kKnownCount)};
    ObservedZone zone{*this};
    clocksvc::ScopedZoneSource zoneInstalled{zone};
    fakes::RecordingClock clock{true};
    clocksvc::ScopedClockBackEnd clockInstalled{clock};
    clocksync::ScopedPolicy anyStep{fakes::OpenPolicy()};
    fakes::ScriptedTicks ticks{{1000}};  // standing still: every delay is 0
    rtl::ScopedTickSource ticksInstalled{ticks};
    fakes::SteppingClocks clocks{kRealTimeNs, 10'000'000};
    rtl::ScopedClockSource clocksInstalled{clocks};
    commandfakes::StillLines lines;  // what a get time showed stays on the time lines
    std::unique_ptr<TForm1> form;
    // Every box is read and closed, so that no test can hang on one.
    ModalBoxCloser boxes;
};

// A box of a get time: the application title, no icon, one OK, the window held meanwhile.
void ExpectBox(const SeenBox& box, const QString& text) {
    EXPECT_EQ(box.text, text);
    EXPECT_EQ(box.caption, sarnovik::ApplicationTitle());
    EXPECT_EQ(box.icon, QMessageBox::NoIcon);
    EXPECT_TRUE(box.iconPixmapEmpty);
    EXPECT_EQ(box.buttons, QStringList({"OK"}));
    EXPECT_EQ(box.modality, Qt::ApplicationModal);
}

// A server that says nothing or refuses: the box keeps its one text.
void ExpectBusyBox(const SeenBox& box) { ExpectBox(box, "时间服务器繁忙！"); }

const QString kNoAnswerStatus = "网络时间未获取：服务器无应答";
const QString kNoTimeStatus = "网络时间未获取：服务器未发送时间";

// ---- get time ------------------------------------------------------------

TEST_F(Commands, GetTimeShowsTheServerTimeAndTheSystemTime) {
    getTime();
    EXPECT_EQ(form->Label2->text(), kKnownText);
    EXPECT_EQ(form->Label1->text(), kSystemText);
    // How far our clock is off, with the half second a count of whole seconds leaves open.
    EXPECT_EQ(status(), kKnownStatus);
    EXPECT_EQ(duringQuery, "请稍候正在获取时间...|127.0.0.1");
    EXPECT_EQ(form->IdTime1->Host(), "127.0.0.1");
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_TRUE(server.WaitFinished(1));
    EXPECT_EQ(server.Accepted(), 1u);
    EXPECT_TRUE(clock.set.empty()) << "get time never sets the clock";
}

// After 2036-02-07 06:28:16 UTC a correct server's count starts again from 0. With our clock
// at 06:30:00 that day, the count of 100 is that day's 06:29:56 UTC (14:29:56 at 8 h east),
// shown so and set so, never as 1900-01-01.
TEST_F(Commands, ACountAfterThe2036WrapShowsAndSetsItsOwnDate) {
    constexpr std::int64_t kAfterTheWrapUnix = 2'085'978'600;  // 2036-02-07 06:30:00 UTC
    clocks.realNs = kAfterTheWrapUnix * 1'000'000'000;
    systemNow = rtl::EncodeDate(2036, 2, 7) + rtl::EncodeTime(14, 30, 0, 0);
    server.Push(CountThenClose(100));
    getTime();
    EXPECT_EQ(form->Label2->text(), "网络时间：2036/2/7 14:29:56");
    EXPECT_EQ(form->Label1->text(), "系统时间：2036/2/7 14:30:00");
    EXPECT_EQ(status(), "本机时间比网络时间快 3.495 秒（误差 ±0.505 秒）");

    server.Push(CountThenClose(100));
    sync();
    ASSERT_EQ(clock.targets.size(), 1u);
    EXPECT_EQ(clock.targets[0].utcMicroseconds, (kAfterTheWrapUnix - 4) * 1'000'000 + 500'000);
    EXPECT_EQ(clock.set[0].year, 2036);
    EXPECT_EQ(clock.set[0].hour, 14);
}

TEST_F(Commands, SystemTimeIsReadAfterTheQuery) {
    getTime();
    EXPECT_EQ(log, QStringList({"Button1Click", "zone", "now"}));
}

TEST_F(Commands, LabelsSizeThemselvesToTheNewTexts) {
    const int before = form->Label2->width();
    getTime();
    QTRY_COMPARE(form->Label2->width(), form->Label2->sizeHint().width());
    EXPECT_GT(form->Label2->width(), before);
}

// A count of 0 stands for "no time": never a date.
TEST_F(Commands, ZeroCountIsNoTime) {
    server.Push(CountThenClose(0));
    getTime();
    EXPECT_EQ(form->Label2->text(), "网络时间：");
    EXPECT_EQ(form->Label1->text(), "系统时间：");
    EXPECT_EQ(status(), kNoTimeStatus);
    ASSERT_EQ(boxes.seen.size(), 1u);
    ExpectBox(boxes.seen[0], "服务器未发送时间！");
}

TEST_F(Commands, MidnightShowsTheDateAlone) {
    server.Push(CountThenClose(kLocalMidnight));
    systemNow = rtl::EncodeDate(2013, 4, 8) + rtl::EncodeTime(0, 0, 0, 500);
    getTime();
    EXPECT_EQ(form->Label2->text(), "网络时间：2013/4/8");
    EXPECT_EQ(form->Label1->text(), "系统时间：2013/4/8");
}

TEST_F(Commands, FailureShowsTheBusyBoxAndClearsTheTimeLines) {
    getTime();
    ASSERT_EQ(form->Label2->text(), kKnownText);
    systemNow += 1.0;  // a new reading would show

    form->IdTime1->SetTimeout(200);
    server.Push(Script().StaySilent());
    const QPoint button4 = form->Button4->mapTo(form.get(), form->Button4->rect().center());
    boxes.SetProbe([&](QMessageBox& box) {
        // The window takes no input while the box is open.
        QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, button4);
        return status() + "|" + QString::number(opened.size()) + "|" +
               (form->SkinData1->IsSkinned(&box) ? "skinned" : "plain") + "|" + form->Button1->text();
    });
    getTime();
    ASSERT_EQ(boxes.seen.size(), 1u);
    ExpectBusyBox(boxes.seen[0]);
    // The cause is in the status line behind the box already.
    // The query has ended: the button is at rest again.
    EXPECT_EQ(boxes.seen[0].whileOpen, kNoAnswerStatus + "|0|skinned|获取时间(&G)");
    // No answer of the earlier query stays beside the address that failed.
    EXPECT_EQ(form->Label2->text(), "网络时间：");
    EXPECT_EQ(form->Label1->text(), "系统时间：");
    EXPECT_EQ(status(), kNoAnswerStatus);

    // The same click reaches the window once the box is gone.
    QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, button4);
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(Commands, BoxOpensOverTheWindow) {
    server.Push(Script().Close());
    QRect boxFrame;
    boxes.SetProbe([&](QMessageBox& box) {
        boxFrame = box.frameGeometry();
        return QString();
    });
    getTime();
    ASSERT_EQ(boxes.seen.size(), 1u);
    const QRect window = form->frameGeometry();
    EXPECT_TRUE(window.contains(boxFrame.center()))
        << "box at " << boxFrame.x() << "," << boxFrame.y() << " " << boxFrame.width() << "x" << boxFrame.height()
        << ", window at " << window.x() << "," << window.y();
    EXPECT_LE(std::abs(boxFrame.center().x() - window.center().x()), 2);
}

// ---- each kind of failure: its box, its status, and the time lines cleared ----------

class GetTimeFailure;

struct FailureRow {
    std::string name;
    std::string address;                           // "%p": the port of the case's server
    std::function<void(GetTimeFailure&)> arrange;  // the server's next answer, a bound, ...
    std::string box;
    std::string status;  // "%p": the port again
};

void PrintTo(const FailureRow& r, std::ostream* os) { *os << r.name; }

class GetTimeFailure : public Commands, public ::testing::WithParamInterface<FailureRow> {
public:
    // Lets the rows reach the fixture's parts.
    ScriptedTimeServer& Server() { return server; }
    TForm1& Form() { return *form; }
    ObservedZone& Zone() { return zone; }
    std::unique_ptr<timeserver::RefusedPort> refused;
};

TEST_P(GetTimeFailure, SaysWhyAndClearsTheTimeLines) {
    const FailureRow& r = GetParam();
    const QString address = QString::fromStdString(r.address);
    getTime();  // an earlier answer on the time lines
    ASSERT_EQ(form->Label2->text(), kKnownText);
    boxes.seen.clear();

    std::uint16_t port = server.Port();
    if (r.arrange) r.arrange(*this);
    if (refused) port = refused->Port();
    form->ComboBox_SeverTime->setCurrentText(QString(address).replace("%p", QString::number(port)));
    const std::size_t accepted = server.Accepted();
    getTime();
    ASSERT_EQ(boxes.seen.size(), 1u);
    ExpectBox(boxes.seen[0], QString::fromStdString(r.box));
    EXPECT_EQ(status(), QString::fromStdString(r.status).replace("%p", QString::number(port)));
    EXPECT_EQ(form->Label2->text(), "网络时间：");
    EXPECT_EQ(form->Label1->text(), "系统时间：");
    if (address != "127.0.0.1") {
        EXPECT_EQ(server.Accepted(), accepted) << "only the case's own server is asked";
    }
}

const char* const kBadAddressBox =
    "服务器地址无效：%1\n可用的写法：\n主机名\n主机名:端口\nntp://主机名[:端口]\nnts://主机名[:端口]\n（端口为 1 到 "
    "65535）";

std::vector<FailureRow> FailureRows() {
    auto badAddress = [](const char* name, const char* address) {
        return FailureRow{name, address, nullptr,
                          QString::fromUtf8(kBadAddressBox).arg(QString::fromUtf8(address)).toStdString(),
                          "网络时间未获取：服务器地址无效"};
    };
    std::vector<FailureRow> rows = {
        {"SilentServer", "127.0.0.1",
         [](GetTimeFailure& t) {
             t.Form().IdTime1->SetTimeout(200);
             t.Server().Push(Script().StaySilent());
         },
         "时间服务器繁忙！", "网络时间未获取：服务器无应答"},
        {"RefusedPort", "127.0.0.1:%p",
         [](GetTimeFailure& t) { t.refused = std::make_unique<timeserver::RefusedPort>(); }, "时间服务器繁忙！",
         "网络时间未获取：服务器拒绝了查询（端口 %p）"},
        {"ClosedAfterTwoBytes", "127.0.0.1",
         [](GetTimeFailure& t) {
             t.Server().Push(Script().Send({0xD5, 0x0C}).Close());
         },
         "服务器未发送时间！", "网络时间未获取：服务器未发送时间"},
        {"CountZero", "127.0.0.1", [](GetTimeFailure& t) { t.Server().Push(CountThenClose(0)); }, "服务器未发送时间！",
         "网络时间未获取：服务器未发送时间"},
        {"NoZone", "127.0.0.1", [](GetTimeFailure& t) { t.Zone().failing = true; }, "无法读取本机时区！",
         "网络时间未获取：无法读取本机时区"},
        {"EmptyBox", "", nullptr, "请填写服务器地址！", "网络时间未获取：未填写服务器地址"},
        {"BlanksAlone", "   ", nullptr, "请填写服务器地址！", "网络时间未获取：未填写服务器地址"},
    };
    // Brackets hold an IPv6 address alone: the address names nothing, and nobody is asked.
    rows.push_back(badAddress("BracketsAroundIPv4", "[127.0.0.1]"));
    rows.push_back(badAddress("UnknownScheme", "http://127.0.0.1"));
    rows.push_back(badAddress("PortAboveRange", "ntp://127.0.0.1:99999"));
    rows.push_back(badAddress("NumbersThatAreNoDottedAddress", "0127.0.0.1"));
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Causes, GetTimeFailure, ::testing::ValuesIn(FailureRows()),
                         [](const ::testing::TestParamInfo<FailureRow>& i) { return i.param.name; });

// A reset instead of the answer reads as a refusal. (Under wine a reset is seen as a close.)
TEST_F(Commands, ResetBeforeTheBytesIsARefusal) {
    server.Push(Script().Reset());
    getTime();
    ASSERT_EQ(boxes.seen.size(), 1u);
    ExpectBusyBox(boxes.seen[0]);
    EXPECT_EQ(status(), QString("网络时间未获取：服务器拒绝了查询（端口 %1）").arg(server.Port()));
}

TEST_F(Commands, NothingEscapesTheCommands) {
    // Not even something that is no exception class of ours; its text is never shown.
    localClock.now = []() -> rtl::TDateTime { throw 42; };
    getTime();
    ASSERT_EQ(boxes.seen.size(), 1u);
    ExpectBox(boxes.seen[0], "查询失败！");
    EXPECT_EQ(form->Label1->text(), "系统时间：");
    EXPECT_EQ(status(), "网络时间未获取：查询失败");

    localClock.now = []() -> rtl::TDateTime { throw std::runtime_error("secret text"); };
    getTime();
    ASSERT_EQ(boxes.seen.size(), 2u);
    ExpectBox(boxes.seen[1], "查询失败！");
    EXPECT_FALSE(status().contains("secret"));
}

TEST_F(Commands, EmptyServerBoxFailsAndLeavesTheHostEmpty) {
    form->ComboBox_SeverTime->setCurrentText("");
    getTime();
    ASSERT_EQ(boxes.seen.size(), 1u);
    ExpectBox(boxes.seen[0], "请填写服务器地址！");
    EXPECT_EQ(form->IdTime1->Host(), "");
    EXPECT_EQ(status(), "网络时间未获取：未填写服务器地址");
    sync();
    EXPECT_EQ(status(), "时间服务器繁忙...");
    EXPECT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(server.Accepted(), 0u);
}

// Blanks around a typed or pasted address are no part of it, for get time and sync.
TEST_F(Commands, BlanksAroundTheAddressAreTrimmed) {
    form->ComboBox_SeverTime->setCurrentText(" 127.0.0.1\t ");
    getTime();
    EXPECT_EQ(form->IdTime1->Host(), "127.0.0.1");
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_EQ(form->Label2->text(), kKnownText);
    EXPECT_EQ(status(), kKnownStatus);
    sync();
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, "系统时间校验成功！");
    EXPECT_EQ(server.Accepted(), 2u);
}

TEST_F(Commands, AddressPickedFromTheListIsUsed) {
    form->ComboBox_SeverTime->addItem("127.0.0.1");
    form->ComboBox_SeverTime->setCurrentIndex(form->ComboBox_SeverTime->count() - 1);
    getTime();
    EXPECT_EQ(form->IdTime1->Host(), "127.0.0.1");
    EXPECT_EQ(form->Label2->text(), kKnownText);
}

// ---- agreement -----------------------------------------------------------------

// A server whose count is right agrees with our clock at whatever point of its second we
// ask: its whole seconds cannot tell more. Only a count a second or more away differs.
struct PhaseCase {
    const char* name;
    std::int64_t intoTheSecondMs;  // our clock, past the count's second (00:00:00 UTC)
    const char* status;
};

void PrintTo(const PhaseCase& c, std::ostream* os) { *os << c.name; }

class SubSecondPhase : public Commands, public ::testing::WithParamInterface<PhaseCase> {};

TEST_P(SubSecondPhase, CorrectCountAgreesAndAWrongOneDiffers) {
    clocks.realNs = (1'365'379'200LL * 1000 + GetParam().intoTheSecondMs) * 1'000'000;
    getTime();
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_EQ(form->Label2->text(), kKnownText);
    EXPECT_EQ(status(), QString::fromUtf8(GetParam().status));
}

INSTANTIATE_TEST_SUITE_P(
    Phases, SubSecondPhase,
    ::testing::Values(PhaseCase{"AtTheSecond", 0, "本机时间与网络时间一致（误差 ±0.505 秒以内）"},
                      PhaseCase{"AQuarterIn", 250, "本机时间与网络时间一致（误差 ±0.505 秒以内）"},
                      PhaseCase{"HalfWay", 500, "本机时间与网络时间一致（误差 ±0.505 秒以内）"},
                      PhaseCase{"ThreeQuartersIn", 750, "本机时间与网络时间一致（误差 ±0.505 秒以内）"},
                      PhaseCase{"AtItsEnd", 999, "本机时间与网络时间一致（误差 ±0.505 秒以内）"},
                      // The middle of the count's second against the exchange's middle, 5 ms
                      // before our reading: 0.5 - 1.6 + 0.005 and 0.5 + 0.7 + 0.005.
                      PhaseCase{"ServerASecondBehind", 1600, "本机时间比网络时间快 1.095 秒（误差 ±0.505 秒）"},
                      PhaseCase{"ServerASecondAhead", -700, "本机时间比网络时间慢 1.205 秒（误差 ±0.505 秒）"}),
    [](const ::testing::TestParamInfo<PhaseCase>& i) { return std::string(i.param.name); });

// ---- second presses --------------------------------------------------------

TEST_F(Commands, PressDuringTheQueryRunsAfterwardsAsItsOwnCommand) {
    server.Push(Script().Sleep(400ms).SendCount(kKnownCount).Close());
    server.Push(CountThenClose(kLaterCount));
    // Each reading of the clock one second later than the one before.
    int readings = 0;
    localClock.now = [&] {
        log << "now";
        return systemNow + rtl::EncodeTime(0, 0, readings++, 0);
    };
    QPushButton* button = form->Button1;
    // The user presses again while the first query waits for the server.
    std::atomic<bool> posted{false};
    std::thread user([&] {
        const auto giveUp = std::chrono::steady_clock::now() + 5s;
        while (server.Accepted() < 1 && std::chrono::steady_clock::now() < giveUp) std::this_thread::sleep_for(2ms);
        QMetaObject::invokeMethod(
            button, [button] { QTest::mouseClick(button, Qt::LeftButton); }, Qt::QueuedConnection);
        posted = true;
    });
    QString firstLabel;
    QStringList firstLog;
    int ended = 0;
    QObject::connect(form.get(), &TForm1::CommandEnded, form.get(), [&] {
        if (++ended == 1) {
            firstLabel = form->Label2->text();
            firstLog = log;
        }
    });
    getTime();
    user.join();
    ASSERT_TRUE(posted);
    ASSERT_EQ(ended, 2);
    EXPECT_EQ(firstLabel, kKnownText) << "the first command ended with its own result";
    // The second press was taken during the first query and asked the server afterwards.
    EXPECT_EQ(firstLog, QStringList({"Button1Click", "Button1Click", "zone", "now"}));

    EXPECT_EQ(form->Label2->text(), kLaterText);
    EXPECT_EQ(form->Label1->text(), "系统时间：2013/4/8 8:00:06");
    EXPECT_EQ(log, QStringList({"Button1Click", "Button1Click", "zone", "now", "zone", "now"}));
    EXPECT_EQ(status(), kLaterStatus);
    EXPECT_TRUE(server.WaitFinished(2));
    EXPECT_EQ(server.Accepted(), 2u);
}

// A press already waiting when a command starts is taken after it, as its own command.
TEST_F(Commands, PressAlreadyWaitingRunsAfterTheCommand) {
    server.Push(Script().Sleep(200ms).SendCount(kKnownCount).Close());
    server.Push(CountThenClose(kLaterCount));
    QPushButton* button = form->Button1;
    QMetaObject::invokeMethod(
        button, [button] { QTest::mouseClick(button, Qt::LeftButton); }, Qt::QueuedConnection);
    getTime();
    EXPECT_EQ(log, QStringList({"Button1Click", "Button1Click", "zone", "now", "zone", "now"}));
    EXPECT_EQ(form->Label2->text(), kLaterText);
    EXPECT_EQ(status(), kLaterStatus);
    EXPECT_EQ(server.Accepted(), 2u);
}

// The server box's text at the press is the address, also for a press that waits.
TEST_F(Commands, WaitingPressKeepsTheAddressOfItsPress) {
    SilentListener other(server.Port());
    ASSERT_TRUE(other.Ok()) << "cannot listen on 127.0.0.2";
    server.Push(Script().Sleep(300ms).SendCount(kKnownCount).Close());
    server.Push(CountThenClose(kLaterCount));
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    QTRY_COMPARE(server.Accepted(), 1u);
    QTest::mouseClick(form->Button1, Qt::LeftButton);       // taken with 127.0.0.1
    form->ComboBox_SeverTime->setCurrentText("127.0.0.2");  // typed while it waits
    waitForCommands();
    EXPECT_EQ(server.Accepted(), 2u);
    EXPECT_EQ(other.Connections(), 0u);
    EXPECT_EQ(form->IdTime1->Host(), "127.0.0.1");
    EXPECT_EQ(form->Label2->text(), kLaterText);
}

// The buttons stay enabled and say which command runs and which waits.
TEST_F(Commands, ButtonsShowTheQueryThatRuns) {
    server.Push(Script().Sleep(300ms).SendCount(kKnownCount).Close());
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    QTRY_COMPARE(server.Accepted(), 1u);
    ASSERT_TRUE(form->QueryInFlight());
    EXPECT_TRUE(form->Button1->isEnabled());
    EXPECT_TRUE(form->Button2->isEnabled());
    EXPECT_EQ(form->Button1->text(), "正在获取(&G)");
    EXPECT_EQ(form->Button2->text(), "校对时间(&A)");
    QTest::mouseClick(form->Button2, Qt::LeftButton);
    EXPECT_EQ(form->Button2->text(), "等待校对(&A)");
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    EXPECT_EQ(form->Button1->text(), "正在获取(&G)") << "the running command's caption wins";
    // The accelerators stay where they were.
    EXPECT_EQ(QKeySequence::mnemonic(form->Button1->text()), QKeySequence(Qt::ALT | Qt::Key_G));
    EXPECT_EQ(QKeySequence::mnemonic(form->Button2->text()), QKeySequence(Qt::ALT | Qt::Key_A));

    QString syncCaptionWhileItRan;
    QObject::connect(form.get(), &TForm1::CommandEnded, form.get(), [&] {
        if (syncCaptionWhileItRan.isEmpty()) syncCaptionWhileItRan = form->Button2->text();
    });
    waitForCommands();
    EXPECT_EQ(syncCaptionWhileItRan, "等待校对(&A)") << "at the end of the first get time";
    EXPECT_EQ(form->Button1->text(), "获取时间(&G)");
    EXPECT_EQ(form->Button2->text(), "校对时间(&A)");
}

// Presses pile up no further than one waiting command of each kind: three presses of get
// time and two of sync on a silent server ask it three times and show two boxes.
TEST_F(Commands, RepeatedPressesWaitOnceEach) {
    form->IdTime1->SetTimeout(1000);
    server.SetStanding(Script().StaySilent());
    showActive();
    QStringList order;
    QObject::connect(form.get(), &TForm1::CommandEnded, form.get(), [&] { order << status(); });
    // A mnemonic clicks after a short animation: each press is waited for before the next,
    // and all of them come while the first query waits for its bound.
    for (int i = 1; i <= 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_G, Qt::AltModifier);
        QTRY_COMPARE(log.count("Button1Click"), i);
    }
    for (int i = 1; i <= 2; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::AltModifier);
        QTRY_COMPARE(log.count("Button2Click"), i);
    }
    EXPECT_EQ(server.Accepted(), 1u) << "the presses came during the first query";
    waitForCommands();
    EXPECT_EQ(log.count("Button1Click"), 3);
    EXPECT_EQ(log.count("Button2Click"), 2);
    EXPECT_EQ(server.Accepted(), 3u) << "a get time, one waiting get time and one waiting sync";
    EXPECT_EQ(boxes.seen.size(), 2u);
    EXPECT_EQ(order, QStringList({kNoAnswerStatus, kNoAnswerStatus, "时间服务器繁忙..."}));
}

// A waiting get time asks the address of its latest press.
TEST_F(Commands, WaitingGetTimeTakesTheAddressOfTheLatestPress) {
    SilentListener other(server.Port());
    ASSERT_TRUE(other.Ok()) << "cannot listen on 127.0.0.2";
    server.Push(Script().Sleep(300ms).SendCount(kKnownCount).Close());
    server.Push(CountThenClose(kLaterCount));
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    QTRY_COMPARE(server.Accepted(), 1u);
    form->ComboBox_SeverTime->setCurrentText("127.0.0.2");
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    form->ComboBox_SeverTime->setCurrentText("127.0.0.1");
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    waitForCommands();
    EXPECT_EQ(server.Accepted(), 2u);
    EXPECT_EQ(other.Connections(), 0u);
    EXPECT_EQ(form->Label2->text(), kLaterText);
}

// The window's event loop keeps turning while a server says nothing: a timer fires on
// time, the window shows the busy cursor, and the command ends with the busy box.
TEST_F(Commands, EventLoopTurnsDuringAQueryToASilentServer) {
    form->IdTime1->SetTimeout(1500);
    server.Push(Script().StaySilent());
    QElapsedTimer sincePress;
    qint64 firedAfter = -1;
    bool runningThen = false;
    Qt::CursorShape cursorThen = Qt::ArrowCursor;
    QString statusThen;
    QTimer::singleShot(100, form.get(), [&] {
        firedAfter = sincePress.elapsed();
        runningThen = form->QueryInFlight();
        cursorThen = form->cursor().shape();
        statusThen = status();
    });
    sincePress.start();
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    waitForCommands();
    ASSERT_GE(firedAfter, 0) << "the timer never fired";
    EXPECT_TRUE(runningThen) << "the timer fired only after the query";
    EXPECT_LT(firedAfter, 100 + 400) << "a bound plus a margin for a busy machine";
    EXPECT_EQ(cursorThen, Qt::BusyCursor);
    EXPECT_EQ(statusThen, "请稍候正在获取时间...");
    ASSERT_EQ(boxes.seen.size(), 1u);
    ExpectBusyBox(boxes.seen[0]);
    EXPECT_EQ(status(), kNoAnswerStatus);
    EXPECT_EQ(form->cursor().shape(), Qt::ArrowCursor);
}

// A server whose connection attempts are dropped: the window's connect has a bound, and
// the command ends on it with the busy box.
TEST_F(Commands, BlackHoledConnectEndsOnItsBound) {
    EXPECT_EQ(form->IdTime1->ConnectTimeout(), timeclient::kDefaultConnectTimeoutMs);
    const timeserver::BlackHoledPort silent;
    ASSERT_TRUE(silent.Ready()) << "the accept queue could not be filled";
    form->IdTime1->SetPort(silent.Port());
    form->IdTime1->SetConnectTimeout(500);
    QElapsedTimer took;
    qint64 boxAfter = -1;
    boxes.SetProbe([&](QMessageBox&) {
        boxAfter = took.elapsed();
        return QString();
    });
    took.start();
    getTime();
    ASSERT_EQ(boxes.seen.size(), 1u);
    ExpectBusyBox(boxes.seen[0]);
    EXPECT_GE(boxAfter, 490);
    EXPECT_LT(boxAfter, 500 + 1500) << "the bound plus a margin for a busy machine";
    EXPECT_EQ(form->Label2->text(), "网络时间：");
    EXPECT_EQ(status(), kNoAnswerStatus);
}

// ---- sync --------------------------------------------------------------------

// Sync asks the server in the box, with or without a get time before it.
TEST_F(Commands, SyncBeforeAnyGetTimeAsksTheServerInTheBox) {
    sync();
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, "系统时间校验成功！");
    EXPECT_EQ(server.Accepted(), 1u);
    ASSERT_EQ(clock.set.size(), 1u);
    EXPECT_EQ(clock.set[0].hour, 8);
    EXPECT_EQ(form->IdTime1->Host(), "127.0.0.1");
    EXPECT_EQ(form->Label1->text(), "系统时间：");
    EXPECT_EQ(form->Label2->text(), "网络时间：");
}

TEST_F(Commands, SyncSetsTheClockAndKeepsThePleaseWaitText) {
    getTime();
    systemNow += 1.0;
    boxes.SetProbe([&](QMessageBox&) { return status(); });
    sync();
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, "系统时间校验成功！");
    EXPECT_EQ(boxes.seen[0].caption, sarnovik::ApplicationTitle());
    EXPECT_EQ(boxes.seen[0].icon, QMessageBox::NoIcon);
    EXPECT_EQ(boxes.seen[0].buttons, QStringList({"OK"}));
    EXPECT_EQ(boxes.seen[0].whileOpen, "请稍候正在校验时间...");
    EXPECT_EQ(status(), "请稍候正在校验时间...");
    EXPECT_EQ(duringQuery, "请稍候正在校验时间...|127.0.0.1");
    EXPECT_EQ(form->Label2->text(), kKnownText);
    EXPECT_EQ(form->Label1->text(), kSystemText);
    ASSERT_GE(clock.set.size(), 1u);  // the clock setter may ask twice
    const rtl::DateTimeFields& t = clock.set[0];
    EXPECT_EQ(t.year, 2013);
    EXPECT_EQ(t.month, 4);
    EXPECT_EQ(t.day, 8);
    EXPECT_EQ(t.hour, 8);
    EXPECT_EQ(t.minute, 0);
    EXPECT_EQ(t.second, 0);

    // The next get time ends as always.
    getTime();
    EXPECT_EQ(status(), kKnownStatus);
}

TEST_F(Commands, SyncQueriesTheAddressInTheBox) {
    SilentListener other(server.Port());
    ASSERT_TRUE(other.Ok()) << "cannot listen on 127.0.0.2";
    form->IdTime1->SetTimeout(300);
    getTime();
    ASSERT_EQ(server.Accepted(), 1u);

    // Changed after the get time: sync asks the new address (which says nothing).
    form->ComboBox_SeverTime->setCurrentText("127.0.0.2");
    sync();
    EXPECT_EQ(form->IdTime1->Host(), "127.0.0.2");
    EXPECT_EQ(other.Connections(), 1u);
    EXPECT_EQ(server.Accepted(), 1u);
    EXPECT_EQ(status(), "时间服务器繁忙...");
    EXPECT_TRUE(clock.set.empty());

    form->ComboBox_SeverTime->setCurrentText("127.0.0.1");
    sync();
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, "系统时间校验成功！");
    EXPECT_EQ(server.Accepted(), 2u);
    EXPECT_EQ(other.Connections(), 1u);
}

TEST_F(Commands, SyncWithoutTheRightSaysSo) {
    getTime();
    clock.enableAllowed = false;
    sync();
    EXPECT_EQ(status(), "系统时间未校验：没有修改系统时间的权限");
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_TRUE(clock.set.empty());
    EXPECT_EQ(form->Label2->text(), kKnownText);
}

TEST_F(Commands, SyncRefusedBySystemSaysSo) {
    getTime();
    clock.setAccepted = false;
    sync();
    EXPECT_EQ(status(), "系统时间未校验：系统拒绝了新时间");
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_EQ(clock.set.size(), 1u);
}

TEST_F(Commands, SyncWithZeroCountSaysNoTimeCame) {
    getTime();
    server.Push(CountThenClose(0));
    sync();
    EXPECT_EQ(status(), "系统时间未校验：服务器未发送时间");
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_TRUE(clock.set.empty());
}

TEST_F(Commands, EarlierSyncDoesNotSpeakForALaterOne) {
    getTime();
    sync();  // sets the clock
    ASSERT_EQ(boxes.seen.size(), 1u);
    ASSERT_EQ(clock.set.size(), 1u);
    server.Push(CountThenClose(0));
    sync();
    EXPECT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(status(), "系统时间未校验：服务器未发送时间");
}

TEST_F(Commands, SyncThatRaisesSaysTheServerIsBusy) {
    getTime();
    form->IdTime1->SetTimeout(200);
    server.Push(Script().Reset());
    server.Push(Script().StaySilent());
    sync();
    EXPECT_EQ(status(), "时间服务器繁忙...");
    sync();
    EXPECT_EQ(status(), "时间服务器繁忙...");
    zone.failing = true;
    sync();
    EXPECT_EQ(status(), "时间服务器繁忙...");
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_TRUE(clock.set.empty());
    EXPECT_EQ(form->Label2->text(), kKnownText);
    EXPECT_EQ(form->Label1->text(), kSystemText);
}

// ---- format settings ------------------------------------------------------------

TEST_F(Commands, SettingsComeFromTheUserLocaleAtStart) {
    TForm1 plain;
    EXPECT_TRUE(SameSettings(plain.FormatSettings(), locale_settings::FormatSettingsFromLocale(QLocale::system())));

    const QLocale german(QLocale::German, QLocale::Germany);
    locale_settings::ScopedUserLocale locale{german};
    TForm1 f;
    EXPECT_TRUE(SameSettings(f.FormatSettings(), locale_settings::FormatSettingsFromLocale(german)));
}

TEST_F(Commands, LocaleChangeRereadsTheSettings) {
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    locale_settings::ScopedUserLocale locale{us};
    ASSERT_TRUE(SameSettings(form->FormatSettings(), FixedSettings()));

    // As the application hands on the system's notice to its windows.
    QEvent notice(QEvent::LocaleChange);
    QCoreApplication::sendEvent(qApp, &notice);
    QTRY_VERIFY(SameSettings(form->FormatSettings(), locale_settings::FormatSettingsFromLocale(us)));

    getTime();
    const rtl::TFormatSettings s = locale_settings::FormatSettingsFromLocale(us);
    const rtl::TDateTime network = rtl::EncodeDate(2013, 4, 8) + rtl::EncodeTime(8, 0, 0, 0);
    EXPECT_EQ(form->Label2->text(), "网络时间：" + QString::fromStdString(rtl::DateTimeToStr(network, s)));
    EXPECT_EQ(form->Label1->text(), "系统时间：" + QString::fromStdString(rtl::DateTimeToStr(systemNow, s)));
    EXPECT_TRUE(form->Label2->text().contains("AM")) << form->Label2->text().toStdString();
}

TEST_F(Commands, WindowLocaleChangeRereadsTheSettingsToo) {
    const QLocale german(QLocale::German, QLocale::Germany);
    locale_settings::ScopedUserLocale locale{german};
    QEvent notice(QEvent::LocaleChange);
    QCoreApplication::sendEvent(form.get(), &notice);
    EXPECT_TRUE(SameSettings(form->FormatSettings(), locale_settings::FormatSettingsFromLocale(german)));
}

TEST_F(Commands, FixedSettingsStayUntilTheLocaleChanges) {
    QTest::qWait(50);  // whatever the show left in the queue
    getTime();
    EXPECT_TRUE(SameSettings(form->FormatSettings(), FixedSettings()));
    EXPECT_EQ(form->Label2->text(), kKnownText);
}

}  // namespace
