#pragma once
// What the window's time commands need around them in a test beside the shared fakes
// (tests/support/Fakes.h): a guard that keeps get time and sync on loopback, and a watcher
// that reads and closes the commands' modal boxes.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <utility>
#include <vector>

#include "app/OpenAddress.h"
#include "app/ServerMemory.h"
#include "app/TimeLines.h"
#include "app/Unit1.h"
#include "core/base/rtl/Now.h"
#include "tests/support/Fakes.h"

namespace commandfakes {

// Runs where a test hears a handler start: a get time or sync about to ask anything but a
// loopback address (or nothing at all) fails the test and is turned to loopback before it
// asks.
inline void KeepGetTimeOnLoopback(const char* handler, QComboBox* serverBox) {
    if (QLatin1String(handler) != QLatin1String("Button1Click") &&
        QLatin1String(handler) != QLatin1String("Button2Click"))
        return;
    const QString text = serverBox->currentText();
    if (text.trimmed().isEmpty() || text.contains(QStringLiteral("127.0.0.")) || text.contains(QStringLiteral("[::1]")))
        return;
    ADD_FAILURE() << handler << " pressed with " << text.toStdString();
    serverBox->setCurrentText(QStringLiteral("127.0.0.1"));
}

// Hears each handler of `form` as it starts (FormCreate too, when called from an OnLoad
// step): a get time is kept on loopback first, then `also` hears the name.
inline void HearHandlers(TForm1& form, std::function<void(const char* handler)> also = {}) {
    QObject::connect(
        &form, &TForm1::HandlerStarted, &form,
        [&form, also = std::move(also)](const char* h) {
            KeepGetTimeOnLoopback(h, form.ComboBox_SeverTime);
            if (also) also(h);
        },
        Qt::DirectConnection);
}

// Runs `step` on each window made while this object lives, once its stored description is
// loaded and before FormCreate: where a test changes a stored value or watches the start.
class OnLoad : public TFormLoadWatcher {
public:
    explicit OnLoad(std::function<void(TForm1&)> step) : step_(std::move(step)) {}
    void Loaded(TForm1& form) override { step_(form); }

private:
    std::function<void(TForm1&)> step_;
    rtl::ScopedOverride<TFormLoadWatcher> installed_{FormLoadSeam(), *this};
};

// The time lines' clocks as the test moves them; at rest they stand still, so that what a
// get time showed stays on the lines for the test to read.
class StillLines : public sarnovik::LineClock {
public:
    std::int64_t RealTimeNs() override { return realNs; }
    std::int64_t SteadyNs() override { return steadyNs; }
    // Both clocks on by `ns`, as time passes.
    void Advance(std::int64_t ns) {
        realNs += ns;
        steadyNs += ns;
    }
    std::int64_t realNs = 1'700'000'000'000'000'000;
    std::int64_t steadyNs = 5'000'000'000;

private:
    sarnovik::ScopedLineClock installed_{*this};
};

// The time lines on the system's own clocks, for as long as this object lives (over a
// fixture's StillLines).
class RunningLines {
private:
    sarnovik::ScopedLineClock installed_{sarnovik::SystemLineClock()};
};

// No address kept from an earlier window: each test's window starts with the stored list's
// first entry. (The settings themselves live in the test program's own folder: TestApp.)
inline void ForgetServerAddress() { sarnovik::RememberServerAddress(QString()); }

// Local time as the test decides it, for as long as this object lives.
class FakeLocalClock : public rtl::LocalClock {
public:
    explicit FakeLocalClock(std::function<rtl::TDateTime()> reading) : now(std::move(reading)) {}
    rtl::TDateTime Now() override { return now(); }
    // Read on the query's thread; change it only while no command runs.
    std::function<rtl::TDateTime()> now;

private:
    rtl::ScopedLocalClock installed_{*this};
};

// Keeps each address the window hands to the system instead of opening it, and answers
// as a system with a browser would, or as one without (opens = false).
class RecordingOpener : public sarnovik::AddressOpener {
public:
    bool Open(QWidget*, const QString& address) override {
        opened << address;
        return opens;
    }
    QStringList opened;
    bool opens = true;

private:
    rtl::ScopedOverride<sarnovik::AddressOpener> installed_{sarnovik::AddressOpenerSeam(), *this};
};

// One modal message box as it was seen while open.
struct SeenBox {
    QString text;
    QString caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool iconPixmapEmpty = true;
    QStringList buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    Qt::WindowModality modality = Qt::NonModal;
    QString whileOpen;  // what the test's probe reported while the box was open
};

// Polls for an open modal QMessageBox, records it and presses its first button, as a
// user would. The timer fires only while an event loop runs, which a box's exec does.
class ModalBoxCloser {
public:
    explicit ModalBoxCloser(std::function<QString(QMessageBox&)> probe = {}) : probe_(std::move(probe)) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }

    // Runs while a box is open, before it is closed; its answer goes to whileOpen.
    void SetProbe(std::function<QString(QMessageBox&)> probe) { probe_ = std::move(probe); }
    // Which button of a box with a choice to press (the first one when none is set).
    void SetAnswer(QMessageBox::StandardButton answer) { answer_ = answer; }

    std::vector<SeenBox> seen;

private:
    void poll() {
        QPointer<QMessageBox> box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box == last_) return;
        last_ = box;
        SeenBox s;
        s.text = box->text();
        s.caption = box->windowTitle();
        s.icon = box->icon();
        s.iconPixmapEmpty = box->iconPixmap().isNull();
        for (QAbstractButton* b : box->buttons()) s.buttons << b->text();
        if (box->defaultButton()) s.defaultButton = box->standardButton(box->defaultButton());
        s.modality = box->windowModality();
        if (probe_) s.whileOpen = probe_(*box);
        seen.push_back(s);
        if (!box) return;
        QAbstractButton* chosen = answer_ != QMessageBox::NoButton ? box->button(answer_) : nullptr;
        if (QAbstractButton* press = chosen ? chosen : box->buttons().value(0)) {
            QTest::mouseClick(press, Qt::LeftButton);
        } else {
            box->close();
        }
    }

    std::function<QString(QMessageBox&)> probe_;
    QMessageBox::StandardButton answer_ = QMessageBox::NoButton;
    QTimer timer_;
    QPointer<QMessageBox> last_;
};

// Commands end off the window's thread; this turns the event loop until the window's queue
// is empty (20 s at most, which fails the test).
inline void WaitForCommands(const TForm1& form) {
    QElapsedTimer waited;
    waited.start();
    while (form.CommandRunning() && waited.elapsed() < 20000) QTest::qWait(2);
    ASSERT_FALSE(form.CommandRunning()) << "a command did not end within 20 s";
}

}  // namespace commandfakes
