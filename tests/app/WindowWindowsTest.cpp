// The window on Windows: the upgrade button reaches the shell with the composed address,
// and sync runs the real token steps of the Windows clock back end with only the clock
// call (and its broadcast) replaced. Nothing here opens a page or sets the clock.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

// Ours first: windows.h defines the same constant names as macros.
#include "CommandFakes.h"
#include "app/Application.h"
#include "app/Unit1.h"
#include "core/system/clock/ClockWindows.h"
#include "core/system/clock/SetLocalClock.h"
#include "core/sync/ClockSync.h"
#include "tests/support/OpenPolicy.h"
#include "tests/support/Fakes.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/ScriptedTimeServer.h"
#include "app/OpenAddressWindows.h"

// windows.h brings winspool.h, whose SetPort macro would rename the time client's SetPort;
// this file never calls the printer function.
#undef SetPort

using namespace std::chrono_literals;

namespace {

constexpr std::uint32_t kKnownCount = 3574368000u;  // 2013-04-08 00:00 UTC: 08:00 at 8 h east

// ---- the shell call, recorded ------------------------------------------------------

struct ShellCall {
    HWND owner = nullptr;
    bool noVerb = false;
    std::wstring file;
    bool noParameters = false;
    bool noFolder = false;
    INT show = -1;
};
std::vector<ShellCall> shellCalls;

class ScopedShellRecorder : public sarnovik::ShellExecute {
public:
    ScopedShellRecorder() { shellCalls.clear(); }
    HINSTANCE Execute(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR folder, INT show) override {
        shellCalls.push_back(
            {owner, verb == nullptr, file ? file : L"", parameters == nullptr, folder == nullptr, show});
        return reinterpret_cast<HINSTANCE>(answer);
    }
    INT_PTR answer = 42;  // above 32: opened

private:
    rtl::ScopedOverride<sarnovik::ShellExecute> installed_{sarnovik::ShellExecuteSeam(), *this};
};

TEST(WindowOnWindows, UpgradeHandsTheComposedAddressToTheShell) {
    TestApp();
    ScopedShellRecorder shell;
    TForm1 form;  // the system opener: the one the program uses
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.Edit_SoftVer->setText(QStringLiteral("1.0 版本 %20"));  // no encoding, no trimming
    QTest::mouseClick(form.Button4, Qt::LeftButton);
    ASSERT_EQ(shellCalls.size(), 1u);
    const ShellCall& c = shellCalls[0];
    EXPECT_EQ(c.owner, reinterpret_cast<HWND>(form.winId()));
    EXPECT_TRUE(c.noVerb) << "the default action";
    EXPECT_EQ(QString::fromStdWString(c.file), TForm1::UpgradeUrlBase() + QStringLiteral("Quorvelin1.0 版本 %20"));
    EXPECT_TRUE(c.noParameters);
    EXPECT_TRUE(c.noFolder);
    EXPECT_EQ(c.show, SW_SHOWNORMAL);
}

// The shell finds no program for the address (no browser): a box shows the address.
TEST(WindowOnWindows, UpgradeWithoutABrowserShowsTheAddress) {
    TestApp();
    commandfakes::ForgetServerAddress();
    commandfakes::ModalBoxCloser boxes;
    ScopedShellRecorder shell;
    shell.answer = SE_ERR_NOASSOC;
    TForm1 form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(form.Button4, Qt::LeftButton);
    ASSERT_EQ(shellCalls.size(), 1u);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, QStringLiteral("未能打开浏览器，请手动访问升级页面：\n") + TForm1::UpgradeUrlBase() +
                                      QStringLiteral("Quorvelin1.0.20130408"));
}

// ---- sync through the token steps ----------------------------------------------------

// The attributes of SeSystemtimePrivilege in this process's token; -1 when it is absent.
long SystemTimeAttributes() {
    LUID wanted{};
    if (!LookupPrivilegeValueW(nullptr, L"SeSystemtimePrivilege", &wanted)) return -1;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return -1;
    DWORD size = 0;
    GetTokenInformation(token, TokenPrivileges, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    long attributes = -1;
    if (size > 0 && GetTokenInformation(token, TokenPrivileges, buffer.data(), size, &size)) {
        const auto* list = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer.data());
        for (DWORD i = 0; i < list->PrivilegeCount; ++i) {
            const LUID& l = list->Privileges[i].Luid;
            if (l.LowPart == wanted.LowPart && l.HighPart == wanted.HighPart)
                attributes = static_cast<long>(list->Privileges[i].Attributes);
        }
    }
    CloseHandle(token);
    return attributes;
}

bool Enabled(long attributes) { return attributes >= 0 && (attributes & SE_PRIVILEGE_ENABLED) != 0; }

// The real Windows back end; the clock call and the broadcast only record.
class FakeClockCallPlatform : public clocksvc::WindowsClockPlatform {
public:
    bool accept = true;
    std::vector<clocksvc::SystemTime> set;
    std::vector<bool> enabledAtCall;
    int broadcasts = 0;

    bool SetLocalTime(const clocksvc::SystemTime& time) override {
        set.push_back(time);
        enabledAtCall.push_back(Enabled(SystemTimeAttributes()));
        return accept;
    }
    void BroadcastTimeChange() override { ++broadcasts; }
};

class SyncOnWindows : public ::testing::Test {
protected:
    void SetUp() override {
        before = SystemTimeAttributes();
        if (before < 0) GTEST_SKIP() << "this token has no SeSystemtimePrivilege";
        form = std::make_unique<TForm1>();
        // Loopback only, ever: the box is changed before any press.
        form->ComboBox_SeverTime->setCurrentText("127.0.0.1");
        form->IdTime1->SetPort(server.Port());
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    void TearDown() override {
        form.reset();
        server.WaitFinished(server.Accepted(), 2s);
    }
    QString status() const { return form->StatusPanel(0)->text(); }

    QApplication& app = TestApp();
    long before = -1;
    timeserver::ScriptedTimeServer server{timeserver::CountThenClose(kKnownCount)};
    fakes::FakeZone zone = fakes::EastEight();
    clocksvc::ScopedZoneSource zoneInstalled{zone};
    FakeClockCallPlatform clock;
    clocksvc::ScopedClockPlatform clockInstalled{clock};
    clocksync::ScopedPolicy anyStep{fakes::OpenPolicy()};
    fakes::ScriptedTicks ticks{{1000}};  // standing still: every delay is 0
    rtl::ScopedTickSource ticksInstalled{ticks};
    std::unique_ptr<TForm1> form;
    commandfakes::ModalBoxCloser boxes;
};

TEST_F(SyncOnWindows, AcceptedTimeIsSetWithTheRightEnabledForTheCall) {
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    commandfakes::WaitForCommands(*form);
    EXPECT_EQ(form->Label2->text(), QStringLiteral("网络时间：") +
                                        form->DateTimeText(rtl::EncodeDate(2013, 4, 8) + rtl::EncodeTime(8, 0, 0, 0)));
    EXPECT_TRUE(form->Label1->text().startsWith(QStringLiteral("系统时间：")));
    EXPECT_GT(form->Label1->text().size(), QStringLiteral("系统时间：").size());
    ASSERT_TRUE(clock.set.empty()) << "get time never sets the clock";

    QTest::mouseClick(form->Button2, Qt::LeftButton);
    commandfakes::WaitForCommands(*form);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, QStringLiteral("系统时间校验成功！"));
    ASSERT_GE(clock.set.size(), 1u);
    const clocksvc::SystemTime& t = clock.set[0];
    EXPECT_EQ(t.wYear, 2013);
    EXPECT_EQ(t.wMonth, 4);
    EXPECT_EQ(t.wDay, 8);
    EXPECT_EQ(t.wHour, 8);
    EXPECT_EQ(t.wMinute, 0);
    for (bool enabled : clock.enabledAtCall) EXPECT_TRUE(enabled) << "the right is on for the call";
    EXPECT_EQ(Enabled(SystemTimeAttributes()), Enabled(before)) << "and put back after it";
}

TEST_F(SyncOnWindows, RefusedClockCallSaysSoAndPutsTheRightBack) {
    clock.accept = false;
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    commandfakes::WaitForCommands(*form);
    QTest::mouseClick(form->Button2, Qt::LeftButton);
    commandfakes::WaitForCommands(*form);
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_EQ(clock.set.size(), 1u) << "a refused time is asked once";
    EXPECT_TRUE(status().startsWith(QStringLiteral("系统时间未校验"))) << status().toStdString();
    EXPECT_EQ(Enabled(SystemTimeAttributes()), Enabled(before));
}

}  // namespace
