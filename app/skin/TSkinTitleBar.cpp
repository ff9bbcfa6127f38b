/*
 * Builds the caption bar that a skinned window wears in place of the window manager's: icon,
 * title, minimize and close buttons and a system menu. The constructor makes these parts, then
 * filters the window's events, so that later changes to its title, icon or actions are copied into
 * the bar. Mouse presses on the bar move the window, by the window system where it can and by hand
 * otherwise. TSkinData creates the bar, sets its geometry and deletes it when the window loses its
 * skin.
 */
#include "app/skin/TSkinTitleBar.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QToolButton>
#include <QWindow>

#include "app/skin/SkinStream.h"
#include "app/skin/SkinShared.h"

namespace skin {
namespace {

constexpr int kIconSize = 20;
constexpr int kButtonWidth = 40;

enum class Glyph { Minimize, Close };

// Caption glyphs are drawn, not taken from a font: every system has the lines.
QIcon glyphIcon(Glyph g, const QColor& color) {
    QIcon icon;
    for (qreal dpr : {1.0, 2.0}) {
        // At ratio 2 the pixmap has 24 by 24 pixels, but the device pixel ratio keeps the painter
        // in 12 by 12 units, so both sizes share the coordinates below.
        QPixmap pm(QSize(12, 12) * dpr);
        pm.setDevicePixelRatio(dpr);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(color, 1.3, Qt::SolidLine, Qt::RoundCap));
        if (g == Glyph::Minimize) {
            p.drawLine(QPointF(1.5, 6.5), QPointF(10.5, 6.5));
        } else {
            p.drawLine(QPointF(2, 2), QPointF(10, 10));
            p.drawLine(QPointF(10, 2), QPointF(2, 10));
        }
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

// Looks at hints and window type only, so the frameless hint that skinWindow adds beforehand does
// not change the answer.
bool windowHasMinimize(const QWidget* w) {
    const Qt::WindowFlags f = w->windowFlags();
    if (f & Qt::WindowMinimizeButtonHint) return true;
    // Without customisation a plain window gets the usual buttons, a dialog none.
    return !(f & Qt::CustomizeWindowHint) && (f & Qt::WindowType_Mask) == Qt::Window;
}

bool windowHasClose(const QWidget* w) {
    const Qt::WindowFlags f = w->windowFlags();
    return !(f & Qt::CustomizeWindowHint) || (f & Qt::WindowCloseButtonHint);
}

}  // namespace

TSkinTitleBar::TSkinTitleBar(QWidget* window, const TSkinDocument& skin, bool buttonHints)
    : QWidget(window), window_(window) {
    setObjectName(QStringLiteral("SkinTitleBar"));
    // A QWidget subclass does not paint a style sheet background without this.
    setAttribute(Qt::WA_StyledBackground, true);
    setProperty(detail::kOwnProperty, true);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(7, 0, 0, 0);
    row->setSpacing(7);

    icon_ = new QLabel(this);
    icon_->setObjectName(QStringLiteral("SkinTitleIcon"));
    icon_->setFixedSize(kIconSize, kIconSize);
    icon_->installEventFilter(this);
    row->addWidget(icon_);

    caption_ = new QLabel(this);
    caption_->setObjectName(QStringLiteral("SkinTitleCaption"));
    caption_->setTextFormat(Qt::PlainText);
    // Presses on the text fall through to the bar, so the window can be dragged by its title as
    // well.
    caption_->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    row->addWidget(caption_, 1);

    // Fixed for the life of the bar. A new skin set on an active engine takes the windows' frames
    // off and builds new bars.
    const QColor glyph(skin.Color(QStringLiteral("titleText"), QStringLiteral("#e6ecf1")));
    auto makeButton = [&](const char* name, Glyph g, const QString& hint) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setIcon(glyphIcon(g, glyph));
        b->setIconSize(QSize(12, 12));
        b->setFixedSize(kButtonWidth, 29);
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRaise(true);
        if (buttonHints) b->setToolTip(hint);
        row->addWidget(b, 0, Qt::AlignTop);
        return b;
    };
    minimize_ = makeButton("SkinMinimizeButton", Glyph::Minimize, tr("最小化"));
    close_ = makeButton("SkinCloseButton", Glyph::Close, tr("关闭"));
    connect(minimize_, &QToolButton::clicked, window_, &QWidget::showMinimized);
    connect(close_, &QToolButton::clicked, window_, &QWidget::close);
    minimize_->setVisible(windowHasMinimize(window_));
    close_->setVisible(windowHasClose(window_));

    systemMenu_ = new QMenu(this);
    systemMenu_->setObjectName(QStringLiteral("SkinSystemMenu"));
    // markTree stops at the engine's own widgets, so the menu has to bring its kind with it.
    systemMenu_->setProperty("skinKind", QStringLiteral("systemmenu"));
    QAction* restore = systemMenu_->addAction(tr("还原(&R)"));
    restore->setEnabled(false);  // fixed frame: never maximized
    QAction* minimize = systemMenu_->addAction(tr("最小化(&N)"), window_, &QWidget::showMinimized);
    // The bar is not shown yet at this point, so isVisible() would be false even for a button that
    // will appear; isVisibleTo() leaves the unshown parents out of it.
    minimize->setEnabled(minimize_->isVisibleTo(this));
    systemMenu_->addSeparator();
    QAction* close = systemMenu_->addAction(tr("关闭(&C)"), window_, &QWidget::close);
    close->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    close->setShortcutVisibleInContextMenu(true);

    // Without the window manager's frame these keys are ours to serve.
    auto* altF4 = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F4), window_);
    connect(altF4, &QShortcut::activated, window_, &QWidget::close);
    auto* altSpace = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), window_);
    connect(altSpace, &QShortcut::activated, this, [this] { ShowSystemMenu(mapToGlobal(QPoint(0, height()))); });
    // Both shortcuts are children of the window, not of the bar, and do not die with it.
    // unskinWindow finds them by this mark and deletes them; unmarked, they would go on taking the
    // keys from an unskinned window.
    altF4->setProperty(detail::kOwnProperty, true);
    altSpace->setProperty(detail::kOwnProperty, true);

    // Comes after the parts are built, because the filter and both sync calls use the labels and
    // the menu.
    window_->installEventFilter(this);
    syncFromWindow();
    syncWindowActions();
}

// Rebuilds the window's part of the menu from scratch. The actions belong to the window and are
// only taken out, while the separator is the menu's own and is deleted, or one more would pile up
// at each change. With actions A and B the menu reads A, B, separator, Restore, Minimize,
// separator, Close.
void TSkinTitleBar::syncWindowActions() {
    for (QAction* a : windowActions_) systemMenu_->removeAction(a);
    if (windowActionsSeparator_) {
        systemMenu_->removeAction(windowActionsSeparator_);
        delete windowActionsSeparator_;
        windowActionsSeparator_ = nullptr;
    }
    windowActions_ = window_->actions();
    if (windowActions_.isEmpty()) return;
    // At the top, so that Close stays the last item, where it always is.
    QAction* first = systemMenu_->actions().value(0);
    systemMenu_->insertActions(first, windowActions_);
    windowActionsSeparator_ = systemMenu_->insertSeparator(first);
}

void TSkinTitleBar::syncFromWindow() {
    caption_->setText(window_->windowTitle());
    QIcon icon = window_->windowIcon();
    if (icon.isNull()) icon = QApplication::windowIcon();
    icon_->setPixmap(icon.pixmap(QSize(kIconSize, kIconSize)));
}

void TSkinTitleBar::ShowSystemMenu(const QPoint& globalPos) { systemMenu_->exec(globalPos); }

bool TSkinTitleBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        if (event->type() == QEvent::WindowTitleChange || event->type() == QEvent::WindowIconChange) syncFromWindow();
        if (event->type() == QEvent::ActionAdded || event->type() == QEvent::ActionRemoved) syncWindowActions();
    } else if (watched == icon_) {
        if (event->type() == QEvent::MouseButtonPress) {
            // Opens the menu at the bar's lower edge, given in the icon's coordinates: in a bar 30
            // high with the icon at y 5, that is 25.
            ShowSystemMenu(icon_->mapToGlobal(QPoint(0, height() - icon_->y())));
            return true;
        }
        if (event->type() == QEvent::MouseButtonDblClick) {
            window_->close();  // as a double click on a system-menu icon always has
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TSkinTitleBar::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    // Let the window manager move us where it can; otherwise follow the mouse.
    if (QWindow* handle = window_->windowHandle(); handle && handle->startSystemMove()) return;
    dragging_ = true;
    // Keeps the grabbed point under the mouse: a press at (500, 310) on a window at (480, 300)
    // stores (20, 10), and moving to (550, 330) puts the window at (530, 320).
    dragOffset_ = e->globalPosition().toPoint() - window_->frameGeometry().topLeft();
}

void TSkinTitleBar::mouseMoveEvent(QMouseEvent* e) {
    if (dragging_ && (e->buttons() & Qt::LeftButton))
        window_->move(e->globalPosition().toPoint() - dragOffset_);
    else
        QWidget::mouseMoveEvent(e);
}

void TSkinTitleBar::mouseReleaseEvent(QMouseEvent* e) {
    dragging_ = false;
    QWidget::mouseReleaseEvent(e);
}

void TSkinTitleBar::contextMenuEvent(QContextMenuEvent* e) { ShowSystemMenu(e->globalPos()); }

}  // namespace skin
