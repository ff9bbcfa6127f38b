#include <gtest/gtest.h>

#include <QProcess>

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
                         ::testing::Values("alt-x-combo", "x-button", "button3", "close",
                                           "title-close", "system-menu", "alt-f4"),
                         [](const auto& info) {
                           std::string n = info.param;
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

}  // namespace
