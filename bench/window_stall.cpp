// The longest stall of the window's event loop while get time waits on (a) a server that
// says nothing and (b) a connect that is never answered, beside an idle window.
// A precise 1 ms timer runs through the whole command; the stall is the longest gap
// between two of its ticks. The busy box is closed as soon as it shows, as a user would.
// Usage: window_stall [RUNS]   (QT_QPA_PLATFORM picks the display; offscreen works)
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "app/Unit1.h"
#include "tests/support/ScriptedTimeServer.h"

namespace {

struct Run {
    double stallMs;
    double commandMs;
};

// Runs `start`, then the event loop until `ended` fires or `idleMs` passes when it is 0.
Run Measure(TForm1& form, const std::function<void()>& start, int idleMs) {
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 worst = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        worst = std::max(worst, now - last);
        last = now;
    });
    QTimer closer;  // the busy box goes as soon as it shows
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->done(0);
    });
    QEventLoop loop;
    QMetaObject::Connection ended;
    if (idleMs > 0) {
        QTimer::singleShot(idleMs, &loop, &QEventLoop::quit);
    } else {
        ended = QObject::connect(&form, &TForm1::CommandEnded, &loop, &QEventLoop::quit);
    }
    clock.start();
    tick.start();
    closer.start();
    if (start) QTimer::singleShot(0, &form, start);
    loop.exec();
    QObject::disconnect(ended);
    return {worst / 1e6, clock.nsecsElapsed() / 1e6};
}

void Report(const char* what, std::vector<Run> runs) {
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.stallMs < b.stallMs; });
    double command = 0;
    for (const Run& r : runs) command += r.commandMs;
    std::printf("%-28s stall min %7.2f  median %7.2f  max %7.2f ms   (command %.0f ms on average, %zu runs)\n", what,
                runs.front().stallMs, runs[runs.size() / 2].stallMs, runs.back().stallMs, command / runs.size(),
                runs.size());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    TForm1 form;
    form.ComboBox_SeverTime->setCurrentText(QStringLiteral("127.0.0.1"));  // loopback only
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) std::fprintf(stderr, "window not exposed\n");
    QTest::qWait(200);

    const auto press = [&form] { form.Button1->click(); };
    std::vector<Run> idle, silent, blackHoled;
    timeserver::ScriptedTimeServer quiet(timeserver::Script().StaySilent());
    for (int i = 0; i < runs; ++i) {
        idle.push_back(Measure(form, {}, 2500));

        form.IdTime1->SetPort(quiet.Port());  // read bound: the default 2500 ms
        silent.push_back(Measure(form, press, 0));

        const timeserver::BlackHoledPort dropped;
        if (!dropped.Ready()) {
            std::fprintf(stderr, "the accept queue could not be filled\n");
            return 1;
        }
        form.IdTime1->SetPort(dropped.Port());  // connect bound: the window's default
        blackHoled.push_back(Measure(form, press, 0));
    }
    Report("idle window (2.5 s)", idle);
    Report("get time, silent server", silent);
    Report("get time, black-holed connect", blackHoled);
    return 0;
}
