// Runs the program's own start sequence and closes the window one way,
// named by argv[1]; prints what the message loop returned.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/Application.h"
#include "app/Unit1.h"
#include "app/skin/TSkinTitleBar.h"
#include "tests/support/ScriptedTimeServer.h"

namespace {

// Milliseconds on the clock every process of this machine shares, so that the test can
// tell how long the program took to end after the close.
long long MonotonicMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

int main(int argc, char** argv) {
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    bool globalSeen = false;
    // Close while get time waits: on a server that says nothing, or on a connect that is
    // never answered. Both would keep the query going for seconds.
    std::unique_ptr<timeserver::ScriptedTimeServer> silent;
    std::unique_ptr<timeserver::BlackHoledPort> blackHoled;
    if (mode == "during-silent-query") {
        silent = std::make_unique<timeserver::ScriptedTimeServer>(timeserver::Script().StaySilent());
    } else if (mode == "during-black-holed-connect") {
        blackHoled = std::make_unique<timeserver::BlackHoledPort>();
        if (!blackHoled->Ready()) {
            std::fprintf(stderr, "probe: the accept queue could not be filled\n");
            return 4;
        }
    }
    const int code = sarnovik::RunSarnovik(argc, argv, [&](TForm1& f) {
        globalSeen = Form1 == &f;
        QTimer::singleShot(15000, [] {
            std::fprintf(stderr, "probe: the window did not close\n");
            std::_Exit(3);
        });
        QTimer::singleShot(0, &f, [&f, mode, &silent, &blackHoled] {
            // The start-up question to the system's time service (slow under wine) ends
            // first: a window closed while it is open ends the process at once, by design,
            // and these roads are about the loop's own end.
            if (!QTest::qWaitFor([&f] { return !f.AutomaticSyncCheckInFlight(); }, 10000)) {
                std::fprintf(stderr, "probe: the time service's answer did not come\n");
            }
            f.activateWindow();
            if (!QTest::qWaitForWindowActive(&f)) std::fprintf(stderr, "probe: window not active\n");
            f.ComboBox_SeverTime->setCurrentText(QStringLiteral("127.0.0.1"));
            if (mode == "alt-x-combo") {
                f.ComboBox_SeverTime->setFocus();
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_X, Qt::AltModifier);
            } else if (mode == "x-button") {
                f.Button2->setFocus();
                QTest::keyClick(f.Button2, Qt::Key_X);
            } else if (mode == "button3") {
                QTest::mouseClick(f.Button3, Qt::LeftButton);
            } else if (mode == "close") {
                f.close();
            } else if (mode == "title-close") {
                QTest::mouseClick(f.findChild<QToolButton*>("SkinCloseButton"), Qt::LeftButton);
            } else if (mode == "system-menu") {
                f.findChild<skin::TSkinTitleBar*>()->SystemMenu()->actions().last()->trigger();
            } else if (silent || blackHoled) {
                f.IdTime1->SetPort(silent ? silent->Port() : blackHoled->Port());
                f.IdTime1->SetTimeout(30000);
                QTest::mouseClick(f.Button1, Qt::LeftButton);
                QTimer::singleShot(300, &f, [&f] {
                    if (!f.QueryInFlight()) std::fprintf(stderr, "probe: no query under way\n");
                    std::printf("closing at %lld\n", MonotonicMs());
                    std::fflush(stdout);
                    QTest::keyClick(&f, Qt::Key_F4, Qt::AltModifier);
                });
            } else if (mode == "alt-f4") {
                QTest::keyClick(&f, Qt::Key_F4, Qt::AltModifier);
            } else {
                std::fprintf(stderr, "probe: unknown mode\n");
                std::_Exit(2);
            }
        });
    });
    std::printf("exec=%d global=%s after=%s\n", code, globalSeen ? "set" : "unset", Form1 ? "dangling" : "null");
    return code;
}
