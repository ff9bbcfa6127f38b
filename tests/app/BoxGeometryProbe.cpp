// Runs the program's start sequence on a real X server, lets get time fail against a
// refused loopback port and prints where X shows the window and the busy box, each as
// its outer rectangle (the client's absolute position grown by the frame a window
// manager put round it): "window L T W H" and "box L T W H", in device pixels; and the
// window's class, name and icon name as xprop prints them.
#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include "app/Application.h"
#include "app/Unit1.h"
#include "tests/support/ScriptedTimeServer.h"

namespace {

int Field(const QString& text, const QString& name) {
    const QRegularExpression re(QRegularExpression::escape(name) + QStringLiteral(":\\s*(-?\\d+)"));
    const QRegularExpressionMatch m = re.match(text);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QString Run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(5000);
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// The rectangle X reports for a top-level window, its window manager's frame included.
QRect OuterOnX(const QWidget& w) {
    const QString id = QString::number(w.winId());
    const QString info = Run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
    QRect r(Field(info, QStringLiteral("Absolute upper-left X")), Field(info, QStringLiteral("Absolute upper-left Y")),
            Field(info, QStringLiteral("Width")), Field(info, QStringLiteral("Height")));
    // _NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom
    const QString extents =
        Run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_FRAME_EXTENTS")});
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("=\\s*(\\d+),\\s*(\\d+),\\s*(\\d+),\\s*(\\d+)")).match(extents);
    if (m.hasMatch())
        r.adjust(-m.captured(1).toInt(), -m.captured(3).toInt(), m.captured(2).toInt(), m.captured(4).toInt());
    return r;
}

void Print(const char* name, const QRect& r) {
    std::printf("%s %d %d %d %d\n", name, r.x(), r.y(), r.width(), r.height());
}

}  // namespace

int main(int argc, char** argv) {
    const timeserver::RefusedPort refused;
    return sarnovik::RunSarnovik(argc, argv, [&](TForm1& f) {
        QTimer::singleShot(20000, [] {
            std::fprintf(stderr, "probe: no box within 20 s\n");
            std::_Exit(3);
        });
        f.IdTime1->SetPort(refused.Port());
        f.ComboBox_SeverTime->setCurrentText(QStringLiteral("127.0.0.1"));  // loopback before the press
        QTimer::singleShot(0, &f, [&f] {
            if (!QTest::qWaitForWindowExposed(&f)) std::fprintf(stderr, "probe: window not exposed\n");
            QTest::qWait(300);  // the window manager's own moves come first
            auto* poll = new QTimer(&f);
            QObject::connect(poll, &QTimer::timeout, &f, [&f, poll] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box || !box->isVisible()) return;
                poll->stop();
                if (!QTest::qWaitForWindowExposed(box)) std::fprintf(stderr, "probe: box not exposed\n");
                // Read until X has told the same place three times running: a window manager
                // places a new window in its own time.
                QRect last;
                int same = 0;
                for (int i = 0; i < 50 && same < 3; ++i) {
                    QTest::qWait(100);
                    const QRect now = OuterOnX(*box);
                    same = now == last ? same + 1 : 0;
                    last = now;
                }
                // What a taskbar reads off the window.
                const QString props =
                    Run(QStringLiteral("xprop"),
                        {QStringLiteral("-id"), QString::number(f.winId()), QStringLiteral("WM_CLASS"),
                         QStringLiteral("_NET_WM_NAME"), QStringLiteral("_NET_WM_ICON_NAME")});
                std::printf("%s", props.toUtf8().constData());
                Print("window", OuterOnX(f));
                Print("box", last);
                std::fflush(stdout);
                box->done(0);
                QTimer::singleShot(0, &f, [&f] { f.close(); });
            });
            poll->start(20);
            f.Button1->click();
        });
    });
}
