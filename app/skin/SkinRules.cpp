// Which widgets the engine draws, and as what: the kinds a style sheet names, the
// toolkit's own classes, the third-party class list, the disable tag and the form type.
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QStatusBar>
#include <QTabBar>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

#include "app/skin/SkinShared.h"
#include "app/skin/TSkinData.h"

// Q_INIT_RESOURCE declares an external function where it is used, so it has to stand outside any
// namespace; detail::InitSkinResources forwards here for callers inside skin.
static void initSkinResources() { Q_INIT_RESOURCE(skin); }

namespace skin {
namespace detail {

// The walk starts at the object itself, so one mark on a parent covers everything below it. Null
// gives false.
bool IsOwnWidget(const QObject* o) {
    for (; o; o = o->parent())
        if (o->property(kOwnProperty).toBool()) return true;
    return false;
}

// Compares the exact window type, so popups, tool windows and splash screens are refused although
// they are top-level too.
bool IsFramedWindowType(const QWidget* w) {
    const Qt::WindowType t = w->windowType();
    return t == Qt::Window || t == Qt::Dialog;
}

void InitSkinResources() { initSkinResources(); }

}  // namespace detail

namespace {

// The kinds a style sheet names, and the switch in SkinControls behind each.
struct KindInfo {
    const char* name;
    TSkinControl control;
};
// Read both ways: styleKindFor turns a control into its name, and DefaultSkinControls switches on
// every control listed. A new row therefore also turns its control on by default, and a control
// without a row gets no kind name.
constexpr KindInfo kKinds[] = {
    {"mainmenu", xcMainMenu},
    {"popupmenu", xcPopupMenu},
    {"toolbar", xcToolbar},
    {"controlbar", xcControlbar},
    {"combo", xcCombo},
    {"checkbox", xcCheckBox},
    {"radiobutton", xcRadioButton},
    {"progress", xcProgress},
    {"scrollbar", xcScrollbar},
    {"edit", xcEdit},
    {"button", xcButton},
    {"bitbtn", xcBitBtn},
    {"speedbutton", xcSpeedButton},
    {"spin", xcSpin},
    {"panel", xcPanel},
    {"groupbox", xcGroupBox},
    {"statusbar", xcStatusBar},
    {"tab", xcTab},
    {"trackbar", xcTrackBar},
    {"systemmenu", xcSystemMenu},
};

// Null for a control without a row; SkinKindOf then ends up with an empty string, the same answer
// as for a widget that is not drawn.
const char* styleKindFor(TSkinControl c) {
    for (const auto& k : kKinds)
        if (k.control == c) return k.name;
    return nullptr;
}

// What the toolkit's own classes are drawn as.
std::optional<TSkinControl> builtinControlOf(const QWidget* w) {
    // qobject_cast accepts subclasses too, so a class derived from a toolkit one is drawn like its
    // base unless the third-party list names it.
    if (qobject_cast<const QComboBox*>(w)) return xcCombo;
    if (qobject_cast<const QLineEdit*>(w)) {
        // The edit inside a combo or spin box belongs to it.
        const QWidget* p = w->parentWidget();
        if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractSpinBox*>(p)) return std::nullopt;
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
    if (w->metaObject() == &QFrame::staticMetaObject && static_cast<const QFrame*>(w)->frameShape() != QFrame::NoFrame)
        return xcPanel;
    return std::nullopt;
}

}  // namespace

TSkinControls DefaultSkinControls() {
    TSkinControls all;
    for (const auto& k : kKinds) all |= k.control;
    return all;  // xcMenuItem and xcFastReport are off by default
}

TSkinOptions DefaultSkinOptions() { return xoPreview | xoToolbarBK | xoCaptionButtonHint; }

// Without the resource the list is empty, and SkinKindOf falls back on the toolkit classes alone.
QStringList DefaultSkin3rd() {
    detail::InitSkinResources();
    QFile f(QStringLiteral(":/skin/skin3rd.txt"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // Trimming also takes the carriage return off CRLF lines. Lines of blanks become empty only
    // here, after the split has skipped its empty parts, hence the second removal.
    for (QString& l : lines) l = l.trimmed();
    lines.removeAll(QString());
    return lines;
}

// The first matching line wins. " TFoo = ComboBox " answers "combobox" for class tfoo; a line
// without "=" or with nothing before it is skipped. "TFoo=" answers an empty string, which is a
// match, unlike nullopt.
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

// The class list has its own vocabulary, wider than the style sheet's: "pngbitbtn" gives xcBitBtn,
// which styleKindFor then names "bitbtn". An unknown word gives nullopt, and the caller tries the
// toolkit class instead.
std::optional<TSkinControl> ControlForKindName(QStringView kind) {
    static const struct {
        const char* name;
        TSkinControl control;
    } map[] = {
        {"combobox", xcCombo},
        {"edit", xcEdit},
        {"panel", xcPanel},
        {"scrollbar", xcScrollbar},
        {"radiogroup", xcGroupBox},
        {"checkgroup", xcGroupBox},
        {"groupbox", xcGroupBox},
        {"checkbox", xcCheckBox},
        {"radiobutton", xcRadioButton},
        {"speedbutton", xcSpeedButton},
        {"pngspeedbutton", xcSpeedButton},
        {"bitbtn", xcBitBtn},
        {"pngbitbtn", xcBitBtn},
        {"button", xcButton},
        {"menubtn", xcButton},
    };
    for (const auto& m : map)
        if (kind.compare(QLatin1String(m.name), Qt::CaseInsensitive) == 0) return m.control;
    return std::nullopt;
}

// A missing tag, or one that is not a number, counts as 0, so a disable tag of 0 would match every
// untagged widget.
int WidgetTag(const QObject* o) {
    const QVariant v = o ? o->property("tag") : QVariant();
    return v.isValid() ? v.toInt() : 0;
}

// The climb stops below the window, so a tag on the window itself is not seen from its children;
// SkinKindOf asks about the window separately.
bool IsLeftAlone(const QWidget* w, int disableTag) {
    if (!w) return true;
    if (WidgetTag(w) == disableTag) return true;
    // A radio or check group hands its tag down to what it holds.
    for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (qobject_cast<const QGroupBox*>(p) && WidgetTag(p) == disableTag) return true;
    return false;
}

// An empty answer means the widget is not drawn. The exclusions come first, so neither the class
// list nor the client area can override a disable tag. "client" is returned before the
// skinControls_ test and so does not depend on any control switch.
QString TSkinData::SkinKindOf(const QWidget* w) const {
    if (!w || detail::IsOwnWidget(w) || IsLeftAlone(w, disableTag_)) return {};
    if (const QWidget* top = w->window(); top && top != w && IsLeftAlone(top, disableTag_)) return {};
    // A window's client area carries the window's background.
    if (auto* mw = qobject_cast<const QMainWindow*>(w->parentWidget()); mw && mw->centralWidget() == w)
        return QStringLiteral("client");

    std::optional<TSkinControl> control;
    // className is that of the most derived class declaring Q_OBJECT, so a listed base class does
    // not cover subclasses that have their own.
    if (auto kind = MatchSkin3rd(FSkin3rd, QString::fromLatin1(w->metaObject()->className()))) {
        // "nil" keeps a class undrawn even where builtinControlOf would know it; any other word
        // not understood leaves control empty and falls through to that function.
        if (*kind == QLatin1String("nil")) return {};
        control = ControlForKindName(*kind);
    }
    if (!control) control = builtinControlOf(w);
    if (!control || !(skinControls_ & *control)) return {};
    return QLatin1String(styleKindFor(*control));
}

bool TSkinData::wantsWindow(const QWidget* top) const {
    if (!active_ || !SkinLoaded() || !top || !detail::IsFramedWindowType(top)) return false;
    if (detail::IsOwnWidget(top) || IsLeftAlone(top, disableTag_)) return false;
    // Another engine got there first.
    const QVariant owner = top->property(detail::kEngineProperty);
    // A window already claimed by this engine passes, so asking again after the claim gives the
    // same answer.
    if (owner.isValid() && owner.value<QObject*>() != this) return false;
    if (skinFormtype_ == TSkinFormType::sfOnlyThisForm) {
        // The one form is the window holding the engine's parent; with a parent that is no widget,
        // or none, no window qualifies.
        const auto* ownerWindow = qobject_cast<const QWidget*>(parent());
        return ownerWindow && ownerWindow->window() == top;
    }
    return true;
}

}  // namespace skin
