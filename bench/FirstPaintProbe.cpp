// Start-up probe for the window benchmark (bench/window_start.py). Off unless
// SARNOVIK_EXIT_AFTER_FIRST_PAINT is set: then, once the first paint of a window has been
// delivered, it prints the wall-clock time in nanoseconds and ends the event loop. Linked
// by CMake into the benchmark builds only (sarnovik_first_paint, bare_window), never into
// the shipped program; nothing calls it.
#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>

#include <cstdio>
#include <ctime>

namespace {

class FirstPaintProbe : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!seen_ && event->type() == QEvent::Paint && watched->isWidgetType()) {
            seen_ = true;
            // Queued, so that the report comes after this paint and its flush are done.
            QMetaObject::invokeMethod(
                this,
                [] {
                    timespec now{};
                    clock_gettime(CLOCK_REALTIME, &now);
                    std::printf("first-paint-ns %lld\n",
                                static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
                    std::fflush(stdout);
                    QCoreApplication::exit(0);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    bool seen_ = false;
};

void InstallFirstPaintProbe() {
    if (!qEnvironmentVariableIsSet("SARNOVIK_EXIT_AFTER_FIRST_PAINT")) return;
    QCoreApplication::instance()->installEventFilter(new FirstPaintProbe(QCoreApplication::instance()));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallFirstPaintProbe)
