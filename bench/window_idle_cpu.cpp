// The window's CPU use while it idles, with its time lines at rest or running: the window
// program's library with its window shown, after one get time from a scripted loopback
// server (the Time Protocol: lines in whole seconds; SNTP: to the millisecond), then the
// event loop alone for a while. Prints the process's CPU time over that while as a share of
// one core, and how often each line was painted.
//
// Usage: window_idle_cpu none|rfc868|sntp [SECONDS]   (QT_QPA_PLATFORM as the run wants)
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "app/Unit1.h"
#include "tests/support/ScriptedTimeServer.h"
#include "tests/support/ScriptedUdpServer.h"

namespace {

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || (std::strcmp(argv[1], "none") != 0 && std::strcmp(argv[1], "rfc868") != 0 &&
                     std::strcmp(argv[1], "sntp") != 0)) {
        std::fprintf(stderr, "usage: window_idle_cpu none|rfc868|sntp [SECONDS]\n");
        return 2;
    }
    const char* mode = argv[1];
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 20;
    QApplication app(argc, argv);

    // The Time Protocol's count of now, and an SNTP server at the true time: never near a
    // real server, and get time never sets the clock.
    const std::uint32_t now = static_cast<std::uint32_t>(std::time(nullptr) + 2'208'988'800LL);
    timeserver::ScriptedTimeServer tcp{timeserver::CountThenClose(now)};
    timeserver::ScriptedUdpServer udp{timeserver::UdpScript{timeserver::NtpAnswer()}};

    TForm1 form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) return 1;
    if (std::strcmp(mode, "rfc868") == 0) {
        form.ComboBox_SeverTime->setCurrentText(QStringLiteral("127.0.0.1:%1").arg(tcp.Port()));
    } else if (std::strcmp(mode, "sntp") == 0) {
        form.ComboBox_SeverTime->setCurrentText(QStringLiteral("ntp://127.0.0.1:%1").arg(udp.Port()));
    }
    if (std::strcmp(mode, "none") != 0) {
        form.Button1->click();
        QElapsedTimer waited;
        waited.start();
        while (form.CommandRunning() && waited.elapsed() < 10000) QTest::qWait(5);
        if (!form.TimeLinesRunning()) {
            std::fprintf(stderr, "the get time brought no time: %s\n",
                         form.StatusPanel(0)->text().toUtf8().constData());
            return 1;
        }
    }
    QTest::qWait(500);  // whatever the get time left to draw
    PaintCounter systemPaints(form.Label1);
    PaintCounter networkPaints(form.Label2);
    const double cpuBefore = CpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    const double cpu = CpuSeconds() - cpuBefore;
    const double elapsed = static_cast<double>(wall.elapsed()) / 1000.0;
    std::printf("%s: %.1f s, cpu %.3f s = %.2f %% of one core; paints system line %d, network line %d\n", mode, elapsed,
                cpu, 100.0 * cpu / elapsed, systemPaints.paints, networkPaints.paints);
    return 0;
}
