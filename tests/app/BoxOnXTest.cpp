// The busy box opens centred over the window where X shows them both, on an Xvfb of
// this test's own, without and with a window manager, at scale factors 1 and 2.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QTest>

#include <memory>
#include <ostream>

#ifndef SARNOVIK_BOX_GEOMETRY_PROBE
#error "SARNOVIK_BOX_GEOMETRY_PROBE must name the probe program"
#endif

namespace {

struct Desktop {
    const char* windowManager;  // empty: none
    const char* scale;
};

void PrintTo(const Desktop& d, std::ostream* os) {
    *os << (*d.windowManager ? d.windowManager : "no window manager") << ", scale " << d.scale;
}

// A child that is stopped and reaped when this goes.
struct Child {
    std::unique_ptr<QProcess> p = std::make_unique<QProcess>();
    ~Child() {
        if (p->state() != QProcess::NotRunning) {
            p->terminate();
            if (!p->waitForFinished(3000)) p->kill();
            p->waitForFinished(3000);
        }
    }
};

QRect Rect(const QString& out, const QString& name) {
    const QRegularExpressionMatch m =
        QRegularExpression("^" + name + " (-?\\d+) (-?\\d+) (\\d+) (\\d+)$", QRegularExpression::MultilineOption)
            .match(out);
    if (!m.hasMatch()) return {};
    return QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
}

class BoxOnX : public ::testing::TestWithParam<Desktop> {};

TEST_P(BoxOnX, BoxIsCentredAndTheWindowListNamesTheProgram) {
    const Desktop d = GetParam();
    for (const char* tool : {"Xvfb", "xwininfo", "xprop"})
        if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " not installed";
    const QString wm = QString::fromLatin1(d.windowManager);
    if (!wm.isEmpty() && QStandardPaths::findExecutable(wm).isEmpty())
        GTEST_SKIP() << d.windowManager << " not installed";

    // Xvfb picks a free display and writes its number on the descriptor it is given.
    Child xvfb;
    xvfb.p->setProcessChannelMode(QProcess::SeparateChannels);
    xvfb.p->start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    ASSERT_TRUE(xvfb.p->waitForStarted(5000));
    QString number;
    for (int i = 0; i < 100 && !number.contains('\n'); ++i) {
        xvfb.p->waitForReadyRead(100);
        number += QString::fromLatin1(xvfb.p->readAllStandardOutput());
    }
    ASSERT_TRUE(number.contains('\n')) << "Xvfb gave no display";
    const QString display = ":" + number.trimmed();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    env.remove("WAYLAND_DISPLAY");

    Child manager;
    if (!wm.isEmpty()) {
        manager.p->setProcessEnvironment(env);
        manager.p->start(wm, {});
        ASSERT_TRUE(manager.p->waitForStarted(5000));
        // Ready once it names itself on the root window.
        bool ready = false;
        for (int i = 0; i < 100 && !ready; ++i) {
            QProcess xprop;
            xprop.setProcessEnvironment(env);
            xprop.start("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"});
            xprop.waitForFinished(3000);
            ready = xprop.readAllStandardOutput().contains("window id");
            if (!ready) QTest::qWait(50);
        }
        ASSERT_TRUE(ready) << d.windowManager << " did not come up";
    }

    env.insert("QT_QPA_PLATFORM", "xcb");
    // Under AddressSanitizer: libxkbcommon-x11 (which Qt's xcb platform calls at start) reads
    // an X reply with strndup past its end, a fault of that library, not of ours.
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":intercept_strndup=0");
    env.insert("QT_SCALE_FACTOR", QString::fromLatin1(d.scale));
    // The window keeps the address it used in the user's settings: here a folder of the test's,
    // where its language is set to Chinese, whatever this machine's locale: the texts as
    // written, whose title the window list shows.
    const QTemporaryDir settings;
    env.insert("XDG_CONFIG_HOME", settings.path());
    ASSERT_TRUE(QDir(settings.path()).mkpath("Sarnovik"));
    QFile conf(settings.path() + "/Sarnovik/Sarnovik.conf");
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("[General]\nLanguage=zh_CN\n");
    conf.close();
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(SARNOVIK_BOX_GEOMETRY_PROBE), {});
    ASSERT_TRUE(probe.waitForStarted(10000));
    ASSERT_TRUE(probe.waitForFinished(60000)) << "probe still running";
    const QString out = QString::fromLocal8Bit(probe.readAllStandardOutput());
    ASSERT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();

    const QRect window = Rect(out, "window");
    const QRect box = Rect(out, "box");
    ASSERT_TRUE(window.isValid() && box.isValid()) << out.toStdString();
    // Centres in device pixels; a half pixel of rounding on each side at most.
    const int dx = (box.left() * 2 + box.width()) - (window.left() * 2 + window.width());
    const int dy = (box.top() * 2 + box.height()) - (window.top() * 2 + window.height());
    EXPECT_LE(std::abs(dx), 2) << out.toStdString();
    EXPECT_LE(std::abs(dy), 2) << out.toStdString();

    // What taskbars and window lists show: the class and the icon name carry the program's
    // title; the caption keeps the version.
    // WM_CLASS is typed STRING, so xprop shows the UTF-8 bytes of the title as octal escapes.
    QString utf8Escaped;
    for (const char c : QStringLiteral("毫秒级").toUtf8())
        utf8Escaped += QStringLiteral("\\%1").arg(static_cast<unsigned char>(c), 3, 8, QLatin1Char('0'));
    EXPECT_TRUE(out.contains("WM_CLASS(STRING) = \"sarnovik_box_geometry_probe\", \"Sarnovik[" + utf8Escaped + "]\""))
        << out.toStdString();
    EXPECT_TRUE(out.contains("_NET_WM_ICON_NAME(UTF8_STRING) = \"Sarnovik[毫秒级]\"")) << out.toStdString();
    EXPECT_TRUE(out.contains("_NET_WM_NAME(UTF8_STRING) = \"Sarnovik[毫秒级]1.0.20130408\"")) << out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Desktops, BoxOnX,
                         ::testing::Values(Desktop{"", "1"}, Desktop{"", "2"}, Desktop{"openbox", "1"},
                                           Desktop{"openbox", "2"}),
                         [](const auto& info) {
                             return std::string(*info.param.windowManager ? info.param.windowManager : "no_wm") +
                                    "_scale" + info.param.scale;
                         });

}  // namespace
