// Frame skinning: each skinned window loses the window manager's frame and gets ours (a
// border and TSkinTitleBar), its widgets are marked with the kind they are drawn as, and the
// style sheet of the skin is put on the window; all of it is undone when the skin goes off.
#include "app/skin/TSkinData.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QResizeEvent>
#include <QShortcut>
#include <QStyle>
#include <QWindow>

#include "app/skin/SkinShared.h"
#include "app/skin/TSkinTitleBar.h"

namespace skin {
namespace {

// Without an icon Qt still indents a message box's text by a fixed spacer where the
// icon would stand, so the text sits further in than the buttons do from the other
// edge. On our frame, with no icon, the text starts at the margin.
void dropMissingIconIndent(QMessageBox* box) {
    if (!box->iconPixmap().isNull()) return;
    auto* grid = qobject_cast<QGridLayout*>(box->layout());
    if (!grid) return;
    bool changed = false;
    for (int i = 0; i < grid->count(); ++i) {
        QSpacerItem* spacer = grid->itemAt(i)->spacerItem();
        if (!spacer || spacer->sizeHint().width() == 0 || spacer->sizePolicy().horizontalPolicy() != QSizePolicy::Fixed)
            continue;
        spacer->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
        changed = true;
    }
    if (!changed) return;
    // The grid would still put its spacing after the empty column, and would share
    // the width we add for our caption with it: the text's column takes all of it.
    grid->setHorizontalSpacing(0);
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        if (const int at = grid->indexOf(label); at >= 0) {
            grid->getItemPosition(at, &row, &column, &rowSpan, &columnSpan);
            grid->setColumnStretch(column, 1);
        }
    }
}

}  // namespace

TSkinData::TSkinData(QObject* owner) : QObject(owner) {
    detail::InitSkinResources();
    setObjectName(QStringLiteral("SkinData1"));
}

TSkinData::~TSkinData() {
    if (filterInstalled_ && qApp) qApp->removeEventFilter(this);
    // The owner window is being torn down with us; others get their own look back.
    for (const QPointer<QWidget>& w : skinnedOrder_)
        if (w && w != parent() && !w->isAncestorOf(qobject_cast<QWidget*>(parent()))) unskinWindow(w, true);
}

void TSkinData::SetSkinStream(const QByteArray& stream) {
    const bool wasOn = active_;
    if (wasOn) SetActive(false);
    skinStream_ = stream;
    TSkinStreamResult r = ReadSkinStream(stream);
    status_ = r.Status;
    document_ = r.ok() ? std::move(r.Document) : TSkinDocument{};
    styleSheet_ = r.ok() ? document_.StyleSheet() : QString();
    if (wasOn) SetActive(true);
}

void TSkinData::SetActive(bool on) {
    if (on == active_) return;
    active_ = on;
    if (on)
        applyAll();
    else
        removeAll();
}

bool TSkinData::IsSkinned(const QWidget* top) const { return skinned_.contains(const_cast<QWidget*>(top)); }

void TSkinData::applyAll() {
    if (!SkinLoaded()) return;  // no skin: the toolkit's look stays
    if (!filterInstalled_ && qApp) {
        qApp->installEventFilter(this);
        filterInstalled_ = true;
    }
    // A window not yet polished is dressed at its Polish event, before its
    // children are polished: they then meet the style sheet once, not twice.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->testAttribute(Qt::WA_WState_Polished) && wantsWindow(top)) skinWindow(top);
}

void TSkinData::removeAll() {
    if (filterInstalled_ && qApp) qApp->removeEventFilter(this);
    filterInstalled_ = false;
    const auto windows = skinnedOrder_;
    for (const QPointer<QWidget>& w : windows)
        if (w) unskinWindow(w, true);
    skinnedOrder_.clear();
    skinned_.clear();
}

void TSkinData::markWidget(QWidget* w) {
    const QString kind = SkinKindOf(w);
    const QVariant old = w->property(detail::kKindProperty);
    if (kind.isEmpty()) {
        if (old.isValid()) w->setProperty(detail::kKindProperty, QVariant());
    } else if (old.toString() != kind) {
        w->setProperty(detail::kKindProperty, kind);
    }
}

void TSkinData::markTree(QWidget* w) {
    if (detail::IsOwnWidget(w)) return;
    markWidget(w);
    for (QObject* c : w->children())
        if (auto* cw = qobject_cast<QWidget*>(c)) markTree(cw);
}

void TSkinData::placeTitleBar(QWidget* top, QSize before) {
    auto* bar = top->findChild<TSkinTitleBar*>(QString(), Qt::FindDirectChildrenOnly);
    if (!bar) return;
    // Dialogs size themselves to their content (a message box even fixes its
    // size on show); our caption must still fit beside the buttons.
    const int need = bar->minimumSizeHint().width() + 2 * kBorder;
    if (const int grow = need - top->width(); grow > 0) {
        // A dialog not yet on screen is placed by Qt after it has its size (QDialog
        // centres it over its parent in its show event): a move here would take
        // that placement away from it. One already on screen keeps its centre: the one it
        // had before a resize that shrank it (a message box fixes its size again when its
        // layout changes, keeping its left edge), not that of the shrunk box.
        const QWindow* handle = top->windowHandle();
        const bool placed = top->windowType() == Qt::Dialog && handle && handle->isVisible();
        const QPoint centre = before.isValid() ? QRect(top->pos(), before).center() : top->geometry().center();
        if (top->maximumWidth() < need) top->setMaximumWidth(need);
        top->setMinimumWidth(need);
        if (placed && top->width() != need - grow) {
            const bool movedByUser = top->testAttribute(Qt::WA_Moved);
            QRect r = top->geometry();
            r.moveCenter(centre);
            top->move(top->pos() + (r.topLeft() - top->geometry().topLeft()));
            top->setAttribute(Qt::WA_Moved, movedByUser);
        }
    }
    bar->setGeometry(kBorder, kBorder, top->width() - 2 * kBorder, kTitleHeight);
    bar->raise();
}

void TSkinData::skinWindow(QWidget* top) {
    if (skinned_.contains(top)) return;
    Saved saved{top->windowFlags(), top->contentsMargins(), top->minimumSize(), top->maximumSize(), top->styleSheet()};
    skinned_.insert(top, saved);
    skinnedOrder_.append(top);
    connect(top, &QObject::destroyed, this, [this, top] {
        skinned_.remove(top);
        toPlace_.remove(top);
        placedAt_.remove(top);
        skinnedOrder_.removeAll(QPointer<QWidget>());
    });
    top->setProperty(detail::kEngineProperty, QVariant::fromValue<QObject*>(this));
    top->setProperty(detail::kFormProperty, true);

    markTree(top);

    // Our frame replaces the window manager's: keep every other hint (stay on top...).
    const Qt::WindowFlags flags = saved.Flags | Qt::FramelessWindowHint;
    top->overrideWindowFlags(flags);
    if (QWindow* h = top->windowHandle()) h->setFlags(flags);

    const QMargins extra(kBorder, kBorder + kTitleHeight, kBorder, kBorder);
    top->setContentsMargins(saved.Margins + extra);
    const QSize grow(extra.left() + extra.right(), extra.top() + extra.bottom());
    if (saved.MinSize == saved.MaxSize) {
        top->setFixedSize(saved.MinSize + grow);
    } else {
        if (!saved.MinSize.isEmpty()) top->setMinimumSize(saved.MinSize + grow);
        if (top->isVisible() || top->testAttribute(Qt::WA_Resized)) top->resize(top->size() + grow);
    }

    auto* bar = new TSkinTitleBar(top, document_, options_ & xoCaptionButtonHint);
    bar->show();
    top->setStyleSheet(styleSheet_);
    placeTitleBar(top);
    if (top->isVisible()) top->show();  // a changed frame must be mapped again on some systems
}

void TSkinData::unskinWindow(QWidget* top, bool restoreFlags) {
    const auto it = skinned_.find(top);
    if (it == skinned_.end()) return;
    const Saved saved = *it;
    skinned_.erase(it);
    toPlace_.remove(top);
    skinnedOrder_.removeAll(QPointer<QWidget>(top));

    delete top->findChild<TSkinTitleBar*>(QString(), Qt::FindDirectChildrenOnly);
    for (QShortcut* s : top->findChildren<QShortcut*>(QString(), Qt::FindDirectChildrenOnly))
        if (s->property(detail::kOwnProperty).toBool()) delete s;

    top->setProperty(detail::kFormProperty, QVariant());
    top->setProperty(detail::kEngineProperty, QVariant());
    for (QWidget* w : top->findChildren<QWidget*>())
        if (w->property(detail::kKindProperty).isValid()) w->setProperty(detail::kKindProperty, QVariant());
    top->setStyleSheet(saved.StyleSheet);
    top->setContentsMargins(saved.Margins);
    top->setMinimumSize(saved.MinSize);
    top->setMaximumSize(saved.MaxSize);
    if (saved.MinSize == saved.MaxSize) top->resize(saved.MinSize);

    if (restoreFlags) {
        top->overrideWindowFlags(saved.Flags);
        if (QWindow* h = top->windowHandle()) h->setFlags(saved.Flags);
        if (top->isVisible()) top->show();
    }
}

QWidget* TSkinData::skinnedHostOf(const QWidget* w) const {
    // Popups (menus, the combo's list) hang off a widget of a skinned window.
    for (const QWidget* p = w; p; p = p->parentWidget()) {
        const QWidget* top = p->window();
        if (skinned_.contains(const_cast<QWidget*>(top))) return const_cast<QWidget*>(top);
        p = top;
    }
    return nullptr;
}

bool TSkinData::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched->isWindowType() && !toPlace_.isEmpty()) {
        placeWhenMapped(watched);
        return false;
    }
    if (!watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    switch (event->type()) {
        case QEvent::Polish:
            if (w->isWindow() && detail::IsFramedWindowType(w)) {
                if (wantsWindow(w)) skinWindow(w);
            } else if (!detail::IsOwnWidget(w) && skinnedHostOf(w)) {
                // Style was already polished before this event: polish again with the kind set.
                const QVariant before = w->property(detail::kKindProperty);
                markWidget(w);
                if (w->property(detail::kKindProperty) != before) {
                    w->style()->unpolish(w);
                    w->style()->polish(w);
                }
            }
            break;
        case QEvent::Show:
            if (w->isWindow() && detail::IsFramedWindowType(w) && !skinned_.contains(w) && wantsWindow(w))
                skinWindow(w);
            // Before the box sizes itself in its own show event.
            if (auto* box = qobject_cast<QMessageBox*>(w); box && skinned_.contains(w)) dropMissingIconIndent(box);
            trackPlacement(w, event);
            break;
        case QEvent::Move:
        case QEvent::MouseButtonPress:
        case QEvent::Hide:
            trackPlacement(w, event);
            break;
        case QEvent::Resize:
            if (skinned_.contains(w)) placeTitleBar(w, static_cast<QResizeEvent*>(event)->oldSize());
            break;
        case QEvent::WindowTitleChange:
            // The bar takes the new caption after us: measure it once it has.
            if (skinned_.contains(w))
                QMetaObject::invokeMethod(
                    this,
                    [this, p = QPointer<QWidget>(w)] {
                        if (p && skinned_.contains(p)) placeTitleBar(p);
                    },
                    Qt::QueuedConnection);
            break;
        default:
            break;
    }
    return false;
}

}  // namespace skin
