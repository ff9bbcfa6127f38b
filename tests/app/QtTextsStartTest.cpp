// The program takes its language from the locale its environment names, as a user's
// session sets it, unless the Language setting names one: the get time button's text and
// the busy box's button (Qt's own) under each.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <ostream>
#include <string>

#ifndef SARNOVIK_QT_TEXTS_PROBE
#error "SARNOVIK_QT_TEXTS_PROBE must name the probe program"
#endif

namespace {

struct Case {
    const char* name;
    const char* lang;
    const char* lcAll;     // empty: unset
    const char* language;  // the Language setting; empty: unset
    const char* getTime;
    const char* okButton;
};

// The case's name in the test's listing, rather than its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class QtTextsAtStart : public ::testing::TestWithParam<Case> {};

TEST_P(QtTextsAtStart, TheBusyBoxButtonFollowsTheLocale) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) env.remove(QString::fromLatin1(name));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // The window keeps the address it used in the user's settings: here a folder of the test's.
    const QTemporaryDir settings;
    env.insert("XDG_CONFIG_HOME", settings.path());
    if (*GetParam().language) {
        ASSERT_TRUE(QDir(settings.path()).mkpath(QStringLiteral("Sarnovik")));
        QFile conf(settings.path() + QStringLiteral("/Sarnovik/Sarnovik.conf"));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write(QByteArray("[General]\nLanguage=") + GetParam().language + "\n");
    }
    env.insert("LANG", QString::fromLatin1(GetParam().lang));
    if (*GetParam().lcAll) env.insert("LC_ALL", QString::fromLatin1(GetParam().lcAll));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(SARNOVIK_QT_TEXTS_PROBE), {});
    ASSERT_TRUE(p.waitForStarted(10000));
    ASSERT_TRUE(p.waitForFinished(30000)) << "still running";
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(out, QStringLiteral("window ") + QString::fromUtf8(GetParam().getTime) + QStringLiteral("\nbutton ") +
                       QString::fromUtf8(GetParam().okButton) + QLatin1Char('\n'));
}

INSTANTIATE_TEST_SUITE_P(Environments, QtTextsAtStart,
                         ::testing::Values(Case{"zh_CN", "zh_CN.UTF-8", "", "", "获取时间(&G)", "确定"},
                                           Case{"C", "C", "", "", "&Get time", "OK"},
                                           Case{"en_US", "en_US.UTF-8", "", "", "&Get time", "OK"},
                                           Case{"LC_ALL_over_LANG", "C", "zh_CN.UTF-8", "", "获取时间(&G)", "确定"},
                                           Case{"EnglishSetUnderZh_CN", "zh_CN.UTF-8", "", "en", "&Get time", "OK"},
                                           Case{"ChineseSetUnderC", "C", "", "zh_CN", "获取时间(&G)", "确定"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
