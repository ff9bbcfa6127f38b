#include "platform/skin/TSkinData.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QGridLayout>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSlider>
#include <QStatusBar>
#include <QShortcut>
#include <QStyle>
#include <QTabBar>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QScreen>
#include <QWindow>

#include <memory>

#include "platform/skin/TSkinTitleBar.h"

static void initSkinResources() { Q_INIT_RESOURCE(skin); }

namespace skin {
namespace {

constexpr char kKindProperty[] = "skinKind";
constexpr char kFormProperty[] = "skinForm";
constexpr char kOwnProperty[] = "skinOwn";
constexpr char kEngineProperty[] = "skinEngine";

bool isOwnWidget(const QObject* o) {
  for (; o; o = o->parent())
    if (o->property(kOwnProperty).toBool()) return true;
  return false;
}

bool isFramedWindowType(const QWidget* w) {
  const Qt::WindowType t = w->windowType();
  return t == Qt::Window || t == Qt::Dialog;
}

// The kinds a style sheet names, and the switch in SkinControls behind each.
struct KindInfo {
  const char* name;
  TSkinControl control;
};
constexpr KindInfo kKinds[] = {
    {"mainmenu", xcMainMenu},     {"popupmenu", xcPopupMenu},   {"toolbar", xcToolbar},
    {"controlbar", xcControlbar}, {"combo", xcCombo},           {"checkbox", xcCheckBox},
    {"radiobutton", xcRadioButton}, {"progress", xcProgress},   {"scrollbar", xcScrollbar},
    {"edit", xcEdit},             {"button", xcButton},         {"bitbtn", xcBitBtn},
    {"speedbutton", xcSpeedButton}, {"spin", xcSpin},           {"panel", xcPanel},
    {"groupbox", xcGroupBox},     {"statusbar", xcStatusBar},   {"tab", xcTab},
    {"trackbar", xcTrackBar},     {"systemmenu", xcSystemMenu},
};

const char* styleKindFor(TSkinControl c) {
  for (const auto& k : kKinds)
    if (k.control == c) return k.name;
  return nullptr;
}

// What the toolkit's own classes are drawn as.
std::optional<TSkinControl> builtinControlOf(const QWidget* w) {
  if (qobject_cast<const QComboBox*>(w)) return xcCombo;
  if (qobject_cast<const QLineEdit*>(w)) {
    // The edit inside a combo or spin box belongs to it.
    const QWidget* p = w->parentWidget();
    if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractSpinBox*>(p))
      return std::nullopt;
    return xcEdit;
  }
  if (qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w)) return xcEdit;
  if (qobject_cast<const QAbstractSpinBox*>(w)) return xcSpin;
  if (qobject_cast<const QPushButton*>(w)) return xcButton;
  if (qobject_cast<const QToolButton*>(w)) return xcSpeedButton;
  if (qobject_cast<const QCheckBox*>(w)) return xcCheckBox;
  if (qobject_cast<const QRadioButton*>(w)) return xcRadioButton;
  if (qobject_cast<const QProgressBar*>(w)) return xcProgress;
  if (qobject_cast<const QSlider*>(w)) return xcTrackBar;
  if (qobject_cast<const QScrollBar*>(w)) return xcScrollbar;
  if (qobject_cast<const QTabBar*>(w)) return xcTab;
  if (qobject_cast<const QStatusBar*>(w)) return xcStatusBar;
  if (qobject_cast<const QGroupBox*>(w)) return xcGroupBox;
  if (qobject_cast<const QMenuBar*>(w)) return xcMainMenu;
  if (qobject_cast<const QToolBar*>(w)) return xcToolbar;
  if (qobject_cast<const QMenu*>(w)) return xcPopupMenu;
  // A plain frame with a shape is a panel; labels and views are frames too, but not panels.
  if (w->metaObject() == &QFrame::staticMetaObject &&
      static_cast<const QFrame*>(w)->frameShape() != QFrame::NoFrame)
    return xcPanel;
  return std::nullopt;
}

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
    if (!spacer || spacer->sizeHint().width() == 0 ||
        spacer->sizePolicy().horizontalPolicy() != QSizePolicy::Fixed)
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

TSkinControls DefaultSkinControls() {
  TSkinControls all;
  for (const auto& k : kKinds) all |= k.control;
  return all;  // xcMenuItem and xcFastReport are off by default
}

TSkinOptions DefaultSkinOptions() { return xoPreview | xoToolbarBK | xoCaptionButtonHint; }

QStringList DefaultSkin3rd() {
  initSkinResources();
  QFile f(QStringLiteral(":/skin/skin3rd.txt"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
  for (QString& l : lines) l = l.trimmed();
  lines.removeAll(QString());
  return lines;
}

std::optional<QString> MatchSkin3rd(const QStringList& lines, QStringView className) {
  const QStringView wanted = className.trimmed();
  for (const QString& line : lines) {
    const qsizetype eq = line.indexOf(u'=');
    if (eq <= 0) continue;
    if (QStringView(line).left(eq).trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
      return QStringView(line).mid(eq + 1).trimmed().toString().toLower();
  }
  return std::nullopt;
}

std::optional<TSkinControl> ControlForKindName(QStringView kind) {
  static const struct {
    const char* name;
    TSkinControl control;
  } map[] = {
      {"combobox", xcCombo},         {"edit", xcEdit},
      {"panel", xcPanel},            {"scrollbar", xcScrollbar},
      {"radiogroup", xcGroupBox},    {"checkgroup", xcGroupBox},
      {"groupbox", xcGroupBox},      {"checkbox", xcCheckBox},
      {"radiobutton", xcRadioButton}, {"speedbutton", xcSpeedButton},
      {"pngspeedbutton", xcSpeedButton}, {"bitbtn", xcBitBtn},
      {"pngbitbtn", xcBitBtn},       {"button", xcButton},
      {"menubtn", xcButton},
  };
  for (const auto& m : map)
    if (kind.compare(QLatin1String(m.name), Qt::CaseInsensitive) == 0) return m.control;
  return std::nullopt;
}

int WidgetTag(const QObject* o) {
  const QVariant v = o ? o->property("tag") : QVariant();
  return v.isValid() ? v.toInt() : 0;
}

bool IsLeftAlone(const QWidget* w, int disableTag) {
  if (!w) return true;
  if (WidgetTag(w) == disableTag) return true;
  // A radio or check group hands its tag down to what it holds.
  for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
    if (qobject_cast<const QGroupBox*>(p) && WidgetTag(p) == disableTag) return true;
  return false;
}

// ---------------------------------------------------------------------------

TSkinData::TSkinData(QObject* owner) : QObject(owner) {
  initSkinResources();
  setObjectName(QStringLiteral("SkinData1"));
}

TSkinData::~TSkinData() {
  if (FFilterInstalled && qApp) qApp->removeEventFilter(this);
  // The owner window is being torn down with us; others get their own look back.
  for (const QPointer<QWidget>& w : FSkinnedOrder)
    if (w && w != parent() && !w->isAncestorOf(qobject_cast<QWidget*>(parent())))
      unskinWindow(w, true);
}

void TSkinData::SetSkinStream(const QByteArray& stream) {
  const bool wasOn = FActive;
  if (wasOn) SetActive(false);
  FSkinStream = stream;
  TSkinStreamResult r = ReadSkinStream(stream);
  FStatus = r.Status;
  FDocument = r.ok() ? std::move(r.Document) : TSkinDocument{};
  FStyleSheet = r.ok() ? FDocument.StyleSheet() : QString();
  if (wasOn) SetActive(true);
}

void TSkinData::SetActive(bool on) {
  if (on == FActive) return;
  FActive = on;
  if (on)
    applyAll();
  else
    removeAll();
}

QString TSkinData::SkinKindOf(const QWidget* w) const {
  if (!w || isOwnWidget(w) || IsLeftAlone(w, FDisableTag)) return {};
  if (const QWidget* top = w->window(); top && top != w && IsLeftAlone(top, FDisableTag))
    return {};
  // A window's client area carries the window's background.
  if (auto* mw = qobject_cast<const QMainWindow*>(w->parentWidget()); mw && mw->centralWidget() == w)
    return QStringLiteral("client");

  std::optional<TSkinControl> control;
  if (auto kind = MatchSkin3rd(FSkin3rd, QString::fromLatin1(w->metaObject()->className()))) {
    if (*kind == QLatin1String("nil")) return {};
    control = ControlForKindName(*kind);
  }
  if (!control) control = builtinControlOf(w);
  if (!control || !(FSkinControls & *control)) return {};
  return QLatin1String(styleKindFor(*control));
}

bool TSkinData::IsSkinned(const QWidget* top) const {
  return FSkinned.contains(const_cast<QWidget*>(top));
}

bool TSkinData::wantsWindow(const QWidget* top) const {
  if (!FActive || !SkinLoaded() || !top || !isFramedWindowType(top)) return false;
  if (isOwnWidget(top) || IsLeftAlone(top, FDisableTag)) return false;
  // Another engine got there first.
  const QVariant owner = top->property(kEngineProperty);
  if (owner.isValid() && owner.value<QObject*>() != this) return false;
  if (FSkinFormtype == TSkinFormType::sfOnlyThisForm) {
    const auto* ownerWindow = qobject_cast<const QWidget*>(parent());
    return ownerWindow && ownerWindow->window() == top;
  }
  return true;
}

void TSkinData::applyAll() {
  if (!SkinLoaded()) return;  // no skin: the toolkit's look stays
  if (!FFilterInstalled && qApp) {
    qApp->installEventFilter(this);
    FFilterInstalled = true;
  }
  // A window not yet polished is dressed at its Polish event, before its
  // children are polished: they then meet the style sheet once, not twice.
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->testAttribute(Qt::WA_WState_Polished) && wantsWindow(top)) skinWindow(top);
}

void TSkinData::removeAll() {
  if (FFilterInstalled && qApp) qApp->removeEventFilter(this);
  FFilterInstalled = false;
  const auto windows = FSkinnedOrder;
  for (const QPointer<QWidget>& w : windows)
    if (w) unskinWindow(w, true);
  FSkinnedOrder.clear();
  FSkinned.clear();
}

void TSkinData::markWidget(QWidget* w) {
  const QString kind = SkinKindOf(w);
  const QVariant old = w->property(kKindProperty);
  if (kind.isEmpty()) {
    if (old.isValid()) w->setProperty(kKindProperty, QVariant());
  } else if (old.toString() != kind) {
    w->setProperty(kKindProperty, kind);
  }
}

void TSkinData::markTree(QWidget* w) {
  if (isOwnWidget(w)) return;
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
    const QPoint centre =
        before.isValid() ? QRect(top->pos(), before).center() : top->geometry().center();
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
  if (FSkinned.contains(top)) return;
  Saved saved{top->windowFlags(), top->contentsMargins(), top->minimumSize(),
              top->maximumSize(), top->styleSheet()};
  FSkinned.insert(top, saved);
  FSkinnedOrder.append(top);
  connect(top, &QObject::destroyed, this, [this, top] {
    FSkinned.remove(top);
    FToPlace.remove(top);
    FPlacedAt.remove(top);
    FSkinnedOrder.removeAll(QPointer<QWidget>());
  });
  top->setProperty(kEngineProperty, QVariant::fromValue<QObject*>(this));
  top->setProperty(kFormProperty, true);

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

  auto* bar = new TSkinTitleBar(top, FDocument, FOptions & xoCaptionButtonHint);
  bar->show();
  top->setStyleSheet(FStyleSheet);
  placeTitleBar(top);
  if (top->isVisible()) top->show();  // a changed frame must be mapped again on some systems
}

void TSkinData::unskinWindow(QWidget* top, bool restoreFlags) {
  const auto it = FSkinned.find(top);
  if (it == FSkinned.end()) return;
  const Saved saved = *it;
  FSkinned.erase(it);
  FToPlace.remove(top);
  FSkinnedOrder.removeAll(QPointer<QWidget>(top));

  delete top->findChild<TSkinTitleBar*>(QString(), Qt::FindDirectChildrenOnly);
  for (QShortcut* s : top->findChildren<QShortcut*>(QString(), Qt::FindDirectChildrenOnly))
    if (s->property(kOwnProperty).toBool()) delete s;

  top->setProperty(kFormProperty, QVariant());
  top->setProperty(kEngineProperty, QVariant());
  for (QWidget* w : top->findChildren<QWidget*>())
    if (w->property(kKindProperty).isValid()) w->setProperty(kKindProperty, QVariant());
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
    if (FSkinned.contains(const_cast<QWidget*>(top))) return const_cast<QWidget*>(top);
    p = top;
  }
  return nullptr;
}

void TSkinData::centreDialog(QWidget* dialog) {
  // Where QDialog puts a dialog, without the window manager's frame it adds to
  // its sum: ours has none, and a frame it guesses would push the box up and left.
  const QWidget* over = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
  if (!over || !over->isVisible()) over = QApplication::activeWindow();
  if (over == dialog) over = nullptr;
  QScreen* screen = over ? over->screen() : dialog->screen();
  const QRect desk = screen ? screen->availableGeometry() : QRect();
  QRect r = dialog->frameGeometry();
  r.moveCenter(over ? over->frameGeometry().center() : desk.center());
  if (desk.isValid()) {
    if (r.right() > desk.right()) r.moveRight(desk.right());
    if (r.bottom() > desk.bottom()) r.moveBottom(desk.bottom());
    if (r.left() < desk.left()) r.moveLeft(desk.left());
    if (r.top() < desk.top()) r.moveTop(desk.top());
  }
  dialog->move(r.topLeft());
  // The window is not mapped yet. Left to itself Qt would hand the window manager
  // (if there is one) no position, only a size, and let it choose; the position set
  // on the window goes into the size hints it reads at the map.
  if (QWindow* handle = dialog->windowHandle()) handle->setPosition(r.topLeft());
  dialog->setAttribute(Qt::WA_Moved, false);  // placed for it, as QDialog does
  FPlacedAt.insert(dialog, r.topLeft());
  // A window manager answers the map within moments, and Qt may hand it a stale
  // position with a later change of the size hints: look again for a while. After
  // that, or once the user presses a mouse button on it, the box is theirs.
  auto* watch = new QTimer(this);
  watch->setInterval(kPlacementCheckMs);
  auto checks = std::make_shared<int>(kPlacementSettleMs / kPlacementCheckMs);
  auto ticks = std::make_shared<int>(0);  // ticks while shown
  connect(watch, &QTimer::timeout, this, [this, watch, checks, ticks, p = QPointer<QWidget>(dialog)] {
    const auto it = p ? FPlacedAt.constFind(p.data()) : FPlacedAt.cend();
    if (it == FPlacedAt.cend() || --*checks <= 0) {
      if (p) FPlacedAt.remove(p.data());
      watch->deleteLater();
      watch->stop();
      return;
    }
    QWindow* handle = p->windowHandle();
    if (!handle || !handle->isVisible()) return;
    ++*ticks;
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

bool TSkinData::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show && watched->isWindowType() && !FToPlace.isEmpty()) {
    // The window is about to be mapped: QDialog has placed it and sized it.
    for (QWidget* dialog : std::as_const(FToPlace)) {
      if (dialog->windowHandle() == watched) {
        FToPlace.remove(dialog);
        centreDialog(dialog);
        break;
      }
    }
    return false;
  }
  if (!watched->isWidgetType()) return false;
  auto* w = static_cast<QWidget*>(watched);
  switch (event->type()) {
    case QEvent::Polish:
      if (w->isWindow() && isFramedWindowType(w)) {
        if (wantsWindow(w)) skinWindow(w);
      } else if (!isOwnWidget(w) && skinnedHostOf(w)) {
        // Style was already polished before this event: polish again with the kind set.
        const QVariant before = w->property(kKindProperty);
        markWidget(w);
        if (w->property(kKindProperty) != before) {
          w->style()->unpolish(w);
          w->style()->polish(w);
        }
      }
      break;
    case QEvent::Show:
      if (w->isWindow() && isFramedWindowType(w) && !FSkinned.contains(w) && wantsWindow(w))
        skinWindow(w);
      // Before the box sizes itself in its own show event.
      if (auto* box = qobject_cast<QMessageBox*>(w); box && FSkinned.contains(w))
        dropMissingIconIndent(box);
      // A dialog nobody has placed is placed by QDialog in its show event; we put it
      // right once that is done, before it reaches the screen.
      if (w->isWindow() && w->windowType() == Qt::Dialog && FSkinned.contains(w) &&
          !w->testAttribute(Qt::WA_Moved) && qobject_cast<QDialog*>(w))
        FToPlace.insert(w);
      break;
    case QEvent::Move:
      if (const auto it = FPlacedAt.constFind(w); it != FPlacedAt.cend()) {
        const QPoint target = *it;
        if (!event->spontaneous()) {
          FPlacedAt.insert(w, w->pos());  // the program's own move: hold it there instead
        } else if (w->pos() != target) {
          // The window manager chose its own place for it.
          if (QWindow* handle = w->windowHandle()) handle->setPosition(target);
        }
      }
      break;
    case QEvent::MouseButtonPress:
      FPlacedAt.remove(w->window());
      break;
    case QEvent::Hide:
      FToPlace.remove(w);
      FPlacedAt.remove(w);
      break;
    case QEvent::Resize:
      if (FSkinned.contains(w)) placeTitleBar(w, static_cast<QResizeEvent*>(event)->oldSize());
      break;
    case QEvent::WindowTitleChange:
      // The bar takes the new caption after us: measure it once it has.
      if (FSkinned.contains(w))
        QMetaObject::invokeMethod(
            this, [this, p = QPointer<QWidget>(w)] {
              if (p && FSkinned.contains(p)) placeTitleBar(p);
            },
            Qt::QueuedConnection);
      break;
    default:
      break;
  }
  return false;
}

}  // namespace skin
