// Get time and sync with "nts://host[:port]" in the server box: against chronyd as an NTS
// server on loopback (its clock 2.5 s ahead of ours), and against the scripted NTS servers
// for the cookies the window keeps and the certificates it refuses. The authorities come
// from the user's setting NtsCaFile; the clock is a recording back end.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "CommandFakes.h"
#include "app/ServerMemory.h"
#include "app/SettingsDialog.h"
#include "app/Unit1.h"
#include "tests/support/NtsTestServers.h"
#include "tests/support/OpenPolicy.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/ScriptedNtsAnswer.h"
#include "tests/support/ScriptedNtsKeServer.h"
#include "tests/support/ScriptedUdpServer.h"
#include "tests/support/SpecialFiles.h"

using commandfakes::ModalBoxCloser;

namespace {

constexpr std::int64_t kMs = 1'000'000;

class RecordingBackEnd : public clocksvc::ClockBackEnd {
public:
    clocksvc::ClockOutcome SetClock(const clocksvc::ClockTarget& target) override {
        sets.push_back(target);
        return clocksvc::ClockOutcome::Set;
    }
    clocksvc::ClockOutcome StepClock(std::int64_t micros, const std::string&) override {
        steps.push_back(micros);
        return clocksvc::ClockOutcome::Set;
    }
    std::vector<clocksvc::ClockTarget> sets;
    std::vector<std::int64_t> steps;
};

void SetNtsCaFile(const std::string& path) {
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Sarnovik"),
                       QStringLiteral("Sarnovik"));
    if (path.empty()) {
        settings.remove(QStringLiteral("NtsCaFile"));
    } else {
        settings.setValue(QStringLiteral("NtsCaFile"), QString::fromStdString(path));
    }
}

// A window made after the authorities are set, as the window reads them at its start.
class NtsWindow : public ::testing::Test {
protected:
    void TearDown() override {
        form.reset();
        SetNtsCaFile("");
    }
    void Open(const std::string& caFile) {
        SetNtsCaFile(caFile);
        commandfakes::ForgetServerAddress();
        form = std::make_unique<TForm1>();
        commandfakes::HearHandlers(*form);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    QString status() const { return form->StatusPanel(0)->text(); }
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
    RecordingBackEnd clock;
    clocksvc::ScopedClockBackEnd clockInstalled{clock};
    commandfakes::StillLines lines;  // what a get time showed stays on the time lines
    std::unique_ptr<TForm1> form;
    ModalBoxCloser boxes;
};

const ntstest::NtsServerEndpoints& Chrony() { return ntstest::SharedChronyNtsServer().Endpoints(); }

TEST_F(NtsWindow, ChronysTimeToTheMillisecondAuthenticatedAndStepped) {
    ntstest::NtsServerEndpoints server;
    try {
        server = Chrony();
    } catch (const std::exception& e) {
        FAIL() << "the NTS server could not be started: " << e.what();
    }
    Open(server.caFile);
    getTime(QStringLiteral("nts://127.0.0.1:%1").arg(server.kePort));
    EXPECT_TRUE(boxes.seen.empty()) << boxes.seen[0].text.toStdString();
    // Milliseconds on the time line, as for ntp:// (a 12-hour locale puts AM or PM after them).
    EXPECT_TRUE(
        form->Label2->text().contains(QRegularExpression(QStringLiteral("^网络时间：.*:\\d{2}[.]\\d{3}( [AP]M)?$"))))
        << form->Label2->text().toStdString();
    // chronyd is 2.5 s ahead; the last figure may move with the loopback's delay.
    EXPECT_TRUE(status().startsWith(QStringLiteral("本机时间比网络时间慢 2.5")) ||
                status().startsWith(QStringLiteral("本机时间比网络时间慢 2.49")))
        << status().toStdString();
    EXPECT_TRUE(status().endsWith(QStringLiteral("（已通过 NTS 认证）"))) << status().toStdString();

    sync();
    ASSERT_EQ(clock.steps.size(), 1u);
    EXPECT_NEAR(static_cast<double>(clock.steps[0]), 2'500'000.0, 50'000.0);
    EXPECT_TRUE(clock.sets.empty());
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, "系统时间校验成功！");
}

// The scripted key-exchange and NTP servers: the window's second get time spends a cookie
// of the first key exchange instead of making a new one.
TEST_F(NtsWindow, KeepsItsCookiesBetweenQueries) {
    timeserver::ScriptedUdpServer ntp{timeserver::UdpScript{}};
    std::string why;
    const std::unique_ptr<ntstest::ScriptedNtsKeServer> ke =
        ntstest::StartKeServer(ntstest::KeScript{true, ntstest::SoundKeReply(8, "127.0.0.1", ntp.Port())}, why);
    ASSERT_TRUE(ke) << "the NTS test servers could not be set up: " << why;
    timeserver::UdpReply answer = timeserver::NtpAnswer(750 * kMs);
    answer.finish = ntstest::NtsFields(*ke, ntstest::Spoil::None);
    ntp.SetStanding({answer});
    Open(ntstest::CertificatePem("server"));
    const QString address = QStringLiteral("nts://127.0.0.1:%1").arg(ke->Port());
    getTime(address);
    EXPECT_TRUE(status().endsWith(QStringLiteral("（已通过 NTS 认证）"))) << status().toStdString();
    getTime(address);
    EXPECT_TRUE(status().endsWith(QStringLiteral("（已通过 NTS 认证）"))) << status().toStdString();
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_EQ(ke->Handshakes(), 1u);
    EXPECT_EQ(ntp.Requests(), 2u);
}

// A certificate the window refuses: no time, and the box and the status line say why.
struct CertificateCase {
    const char* name;
    const char* serverCert;
    const char* trusted;  // empty: the system's authorities
    const char* cause;
};

void PrintTo(const CertificateCase& c, std::ostream* os) { *os << c.name; }

class NtsCertificateRefused : public NtsWindow, public ::testing::WithParamInterface<CertificateCase> {};

TEST_P(NtsCertificateRefused, SaysWhyAndShowsNoTime) {
    const CertificateCase c = GetParam();
    std::unique_ptr<ntstest::ScriptedNtsKeServer> ke;
    std::string trusted;
    try {
        ke = std::make_unique<ntstest::ScriptedNtsKeServer>(ntstest::CertificatePem(c.serverCert),
                                                            ntstest::CertificateKey(c.serverCert),
                                                            ntstest::KeScript{true, ntstest::SoundKeReply()});
        if (*c.trusted) trusted = ntstest::CertificatePem(c.trusted);
    } catch (const std::exception& e) {
        FAIL() << "the NTS test servers could not be set up: " << e.what();
    }
    Open(trusted);
    getTime(QStringLiteral("nts://127.0.0.1:%1").arg(ke->Port()));
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, QString::fromUtf8(c.cause) + QStringLiteral("！"));
    EXPECT_EQ(status(), QStringLiteral("网络时间未获取：") + QString::fromUtf8(c.cause));
    EXPECT_EQ(form->Label2->text(), "网络时间：");
}

INSTANTIATE_TEST_SUITE_P(
    Certificates, NtsCertificateRefused,
    ::testing::Values(
        CertificateCase{"UnknownIssuer", "server", "", "服务器的证书不是本机信任的机构签发的"},
        CertificateCase{"AnotherAuthority", "other-ca", "server", "服务器的证书不是本机信任的机构签发的"},
        CertificateCase{"NameMismatch", "wrong-name", "wrong-name", "服务器的证书是发给另一个名字的"},
        CertificateCase{"Expired", "expired", "expired", "按本机时钟，服务器的证书已过期（本机时钟可能严重不准）"},
        CertificateCase{"NotYetValid", "future", "future", "按本机时钟，服务器的证书尚未生效（本机时钟可能严重不准）"}),
    [](const ::testing::TestParamInfo<CertificateCase>& i) { return std::string(i.param.name); });

// ---- the setting NtsCaFile ------------------------------------------------------------

// The setting as a value of its own kind, as an edited settings file gives it.
void StoreNtsCaFile(const QVariant& value) {
    QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Sarnovik"), QStringLiteral("Sarnovik"))
        .setValue(QStringLiteral("NtsCaFile"), value);
}

const QString kSettingRefused = QStringLiteral("设置 NtsCaFile 不是一个文件路径，未使用 NTS");

// A setting that names no single file: NTS is refused, the status names the setting, and
// the server is never asked (the system's authorities would trust more than was meant).
struct SettingCase {
    const char* name;
    QVariant value;
    QString shownInTheBox;  // what the settings box shows of it
};

void PrintTo(const SettingCase& c, std::ostream* os) { *os << c.name; }

class NtsCaFileSettingRefused : public NtsWindow, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(NtsCaFileSettingRefused, RefusesNtsAndNamesTheSetting) {
    const SettingCase& c = GetParam();
    std::string why;
    const std::unique_ptr<ntstest::ScriptedNtsKeServer> ke =
        ntstest::StartKeServer(ntstest::KeScript{true, ntstest::SoundKeReply()}, why);
    ASSERT_TRUE(ke) << "the NTS test servers could not be set up: " << why;
    Open("");
    StoreNtsCaFile(c.value);
    getTime(QStringLiteral("nts://127.0.0.1:%1").arg(ke->Port()));
    EXPECT_EQ(status(), QStringLiteral("网络时间未获取：") + kSettingRefused);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, kSettingRefused + QStringLiteral("！"));
    sync();
    EXPECT_EQ(status(), QStringLiteral("系统时间未校验：") + kSettingRefused);
    EXPECT_TRUE(clock.steps.empty());
    EXPECT_TRUE(clock.sets.empty());
    EXPECT_EQ(ke->Accepted(), 0u) << "the server was asked";

    // The settings box shows the value, so that storing it again makes it one path.
    sarnovik::SettingsDialog box;
    EXPECT_EQ(box.TrustFile->text(), c.shownInTheBox);
}

INSTANTIATE_TEST_SUITE_P(Values, NtsCaFileSettingRefused,
                         ::testing::Values(
                             // NtsCaFile=/x/my,ca.pem: QSettings reads an unquoted comma as a list.
                             SettingCase{"AList", QStringList{QStringLiteral("/x/my"), QStringLiteral("ca.pem")},
                                         QStringLiteral("/x/my,ca.pem")},
                             SettingCase{"Empty", QString(), QString()},
                             SettingCase{"Blank", QStringLiteral("   "), QStringLiteral("   ")},
                             SettingCase{"Bytes", QByteArray("/x/ca.pem"), QStringLiteral("/x/ca.pem")}),
                         [](const ::testing::TestParamInfo<SettingCase>& i) { return std::string(i.param.name); });

// Stored again from the settings box, the list is one path once more, and no longer refused.
TEST_F(NtsWindow, AListStoredAgainFromTheBoxIsOnePath) {
    StoreNtsCaFile(QStringList{QStringLiteral("/x/my"), QStringLiteral("ca.pem")});
    EXPECT_FALSE(sarnovik::NtsCaFile().usable);
    sarnovik::SettingsDialog box;
    box.Store();
    EXPECT_EQ(sarnovik::NtsCaFile(), (sarnovik::NtsCaFileValue{true, QStringLiteral("/x/my,ca.pem")}));
}

// A trust file that is no regular file is named at once, as sarnovik-cli names it: a FIFO
// would otherwise hold the query (and the settings box) until something wrote to it.
struct TrustFileCase {
    const char* name;
    bool fifo;  // else the folder itself
};

void PrintTo(const TrustFileCase& c, std::ostream* os) { *os << c.name; }

class NtsTrustFileUnreadable : public NtsWindow, public ::testing::WithParamInterface<TrustFileCase> {};

TEST_P(NtsTrustFileUnreadable, IsNamedAtOnce) {
    const filetest::TempFolder folder;
    const std::string path = GetParam().fifo ? folder.File("ca.pem") : folder.Path();
    if (GetParam().fifo && !filetest::MakeFifo(path)) GTEST_SKIP() << "no FIFO on this system";
    std::string why;
    const std::unique_ptr<ntstest::ScriptedNtsKeServer> ke =
        ntstest::StartKeServer(ntstest::KeScript{true, ntstest::SoundKeReply()}, why);
    ASSERT_TRUE(ke) << "the NTS test servers could not be set up: " << why;
    const QString named = QString::fromStdString(path);
    Open(path);
    getTime(QStringLiteral("nts://127.0.0.1:%1").arg(ke->Port()));
    EXPECT_EQ(status(), QStringLiteral("网络时间未获取：无法读取 NTS 信任的证书文件 ") + named);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, QStringLiteral("无法读取 NTS 信任的证书文件 ") + named + QStringLiteral("！"));
    EXPECT_EQ(ke->Accepted(), 0u) << "the server was asked";

    sarnovik::SettingsDialog box;
    EXPECT_EQ(box.TrustFileNote->text(), QStringLiteral("无法读取证书文件 ") + named);
    filetest::ReleaseFifo(path);  // should anything still wait for a writer
}

INSTANTIATE_TEST_SUITE_P(Kinds, NtsTrustFileUnreadable,
                         ::testing::Values(TrustFileCase{"Fifo", true}, TrustFileCase{"Directory", false}),
                         [](const ::testing::TestParamInfo<TrustFileCase>& i) { return std::string(i.param.name); });

}  // namespace
