// Dialog placement on our frame: a skinned dialog is centred over its window without the
// window manager's frame that QDialog adds to its sum, the place is handed to the window before
// it is mapped (Qt would otherwise leave the choice to the window manager), and for a while
// after the map the dialog is held there against a window manager that put it elsewhere.
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <memory>

#include "app/skin/TSkinData.h"

namespace skin {

namespace {

// The window's outer rectangle with the window manager's frame. Qt learns the frame from
// the X tree; while a window manager is still reparenting the window Qt can hold a frame
// that does not even contain the window (seen under openbox: the right size, 0 x 0). Then
// the window's own rectangle stands in, and `sure` says so.
QRect OuterRect(const QWidget* w, bool* sure) {
    const QRect frame = w->frameGeometry();
    *sure = frame.isValid() && frame.contains(w->geometry());
    return *sure ? frame : w->geometry();
}

// The window a dialog is centred over, as QDialog chooses it: its parent's window, or the
// active window for one without a visible parent; none (the screen) for the dialog itself.
const QWidget* WindowUnder(const QWidget* dialog) {
    const QWidget* over = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    if (!over || !over->isVisible()) over = QApplication::activeWindow();
    return over == dialog ? nullptr : over;
}

// Where QDialog puts a dialog over `over` (or the screen's middle), without the window
// manager's frame it adds to its sum: ours has none, and a frame it guesses would push the
// box up and left. `sure` is false while the frame of `over` is not known yet.
QPoint CentredPosition(QWidget* dialog, const QWidget* over, bool* sure) {
    QScreen* screen = over ? over->screen() : dialog->screen();
    const QRect desk = screen ? screen->availableGeometry() : QRect();
    *sure = true;
    QRect r = dialog->frameGeometry();
    r.moveCenter(over ? OuterRect(over, sure).center() : desk.center());
    if (desk.isValid()) {
        if (r.right() > desk.right()) r.moveRight(desk.right());
        if (r.bottom() > desk.bottom()) r.moveBottom(desk.bottom());
        if (r.left() < desk.left()) r.moveLeft(desk.left());
        if (r.top() < desk.top()) r.moveTop(desk.top());
    }
    return r.topLeft();
}

}  // namespace

void TSkinData::centreDialog(QWidget* dialog) {
    // Chosen once: once the dialog is shown it is the active window itself.
    const QPointer<const QWidget> over = WindowUnder(dialog);
    const bool overScreen = over.isNull();
    bool sure = true;
    const QPoint place = CentredPosition(dialog, over, &sure);
    dialog->move(place);
    // The window is not mapped yet. Left to itself Qt would hand the window manager
    // (if there is one) no position, only a size, and let it choose; the position set
    // on the window goes into the size hints it reads at the map.
    if (QWindow* handle = dialog->windowHandle()) handle->setPosition(place);
    dialog->setAttribute(Qt::WA_Moved, false);  // placed for it, as QDialog does
    placedAt_.insert(dialog, place);
    // A window manager answers the map within moments, and Qt may hand it a stale
    // position with a later change of the size hints: look again for a while. After
    // that, or once the user presses a mouse button on it, the box is theirs.
    auto* watch = new QTimer(this);
    watch->setInterval(kPlacementCheckMs);
    auto checks = std::make_shared<int>(kPlacementSettleMs / kPlacementCheckMs);
    auto ticks = std::make_shared<int>(0);           // ticks while shown
    auto centred = std::make_shared<QPoint>(place);  // the last centred place handed out
    connect(watch, &QTimer::timeout, this,
            [this, watch, checks, ticks, centred, over, overScreen, p = QPointer<QWidget>(dialog)] {
                auto it = p ? placedAt_.find(p.data()) : placedAt_.end();
                if (it == placedAt_.end() || --*checks <= 0) {
                    if (p) placedAt_.remove(p.data());
                    watch->deleteLater();
                    watch->stop();
                    return;
                }
                QWindow* handle = p->windowHandle();
                if (!handle || !handle->isVisible()) return;
                ++*ticks;
                // The place is worked out again while the box is held: it may have been placed before
                // the window's frame was known, and its own size can still change once shown (a late
                // polish of its layout). A place the program has chosen for it since is kept.
                if (*it == *centred && (over || overScreen)) {
                    bool sure = false;
                    const QPoint now = CentredPosition(p, over, &sure);
                    if (sure) *it = *centred = now;
                }
                if (handle->position() != *it) {
                    handle->setPosition(*it);
                } else if (*ticks == 2 || *ticks == 10 || *ticks == 30) {
                    // A window manager that placed it elsewhere need not tell Qt (no synthetic
                    // configure event after a move of its frame): say the place anew, now and then.
                    handle->setPosition(*it + QPoint(1, 0));
                    handle->setPosition(*it);
                }
            });
    watch->start();
}

void TSkinData::placeWhenMapped(QObject* window) {
    // The window is about to be mapped: QDialog has placed it and sized it.
    for (QWidget* dialog : std::as_const(toPlace_)) {
        if (dialog->windowHandle() == window) {
            toPlace_.remove(dialog);
            centreDialog(dialog);
            break;
        }
    }
}

void TSkinData::trackPlacement(QWidget* w, QEvent* event) {
    switch (event->type()) {
        case QEvent::Show:
            // A dialog nobody has placed is placed by QDialog in its show event; we put it
            // right once that is done, before it reaches the screen.
            if (w->isWindow() && w->windowType() == Qt::Dialog && skinned_.contains(w) &&
                !w->testAttribute(Qt::WA_Moved) && qobject_cast<QDialog*>(w))
                toPlace_.insert(w);
            break;
        case QEvent::Move:
            if (const auto it = placedAt_.constFind(w); it != placedAt_.cend()) {
                const QPoint target = *it;
                if (!event->spontaneous()) {
                    placedAt_.insert(w, w->pos());  // the program's own move: hold it there instead
                } else if (w->pos() != target) {
                    // The window manager chose its own place for it.
                    if (QWindow* handle = w->windowHandle()) handle->setPosition(target);
                }
            }
            break;
        case QEvent::MouseButtonPress:
            placedAt_.remove(w->window());
            break;
        case QEvent::Hide:
            toPlace_.remove(w);
            placedAt_.remove(w);
            break;
        default:
            break;
    }
}

}  // namespace skin
