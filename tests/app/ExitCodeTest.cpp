#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <chrono>

#ifndef SARNOVIK_EXIT_PROBE
#error "SARNOVIK_EXIT_PROBE must name the probe program"
#endif

namespace {

// Every road out of the window ends the program with exit code 0.
class ExitCode : public ::testing::TestWithParam<const char*> {};

TEST_P(ExitCode, ClosingTheWindowEndsTheLoopWithZero) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // The window keeps the address it used in the user's settings: here a folder of the test's.
    const QTemporaryDir settings;
    env.insert("XDG_CONFIG_HOME", settings.path());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(SARNOVIK_EXIT_PROBE), {QString::fromLatin1(GetParam())});
    ASSERT_TRUE(p.waitForStarted(10000));
    ASSERT_TRUE(p.waitForFinished(30000)) << "still running";
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(out.contains("exec=0 global=set after=null")) << out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Roads, ExitCode,
                         ::testing::Values("alt-x-combo", "x-button", "button3", "close", "title-close", "system-menu",
                                           "alt-f4"),
                         [](const auto& info) {
                             std::string n = info.param;
                             for (char& c : n)
                                 if (c == '-') c = '_';
                             return n;
                         });

// Alt+F4 while get time waits ends the program at once with 0, whatever the query is
// doing; the query would go on for seconds.
class ExitDuringQuery : public ::testing::TestWithParam<const char*> {};

TEST_P(ExitDuringQuery, EndsPromptlyWithZero) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // The window keeps the address it used in the user's settings: here a folder of the test's.
    const QTemporaryDir settings;
    env.insert("XDG_CONFIG_HOME", settings.path());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(SARNOVIK_EXIT_PROBE), {QString::fromLatin1(GetParam())});
    ASSERT_TRUE(p.waitForStarted(10000));
    ASSERT_TRUE(p.waitForFinished(30000)) << "still running";
    const long long ended =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QRegularExpressionMatch m = QRegularExpression("closing at (\\d+)").match(out);
    ASSERT_TRUE(m.hasMatch()) << out.toStdString();
    // The query's own bounds are 5 s (connect) and 30 s (read) here.
    EXPECT_LT(ended - m.captured(1).toLongLong(), 2000) << "ended only when the query did";
}

INSTANTIATE_TEST_SUITE_P(Queries, ExitDuringQuery,
                         ::testing::Values("during-silent-query", "during-black-holed-connect"), [](const auto& info) {
                             std::string n = info.param;
                             for (char& c : n)
                                 if (c == '-') c = '_';
                             return n;
                         });

}  // namespace
