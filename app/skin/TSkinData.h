#pragma once
// TSkinData: our skin engine. It draws the windows of the program and their
// controls from a skin stream (see SkinStream.h) with Qt style sheets, and gives
// each top-level window a frame of its own (frameless window + TSkinTitleBar).
// The form only sets its stored settings; nothing else calls it.

#include <QFlags>
#include <QHash>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

#include "app/skin/SkinStream.h"

class QWidget;

namespace skin {

// Kinds of control the engine can draw.
enum TSkinControl : quint32 {
    xcMainMenu = 1u << 0,
    xcPopupMenu = 1u << 1,
    xcToolbar = 1u << 2,
    xcControlbar = 1u << 3,
    xcCombo = 1u << 4,
    xcCheckBox = 1u << 5,
    xcRadioButton = 1u << 6,
    xcProgress = 1u << 7,
    xcScrollbar = 1u << 8,
    xcEdit = 1u << 9,
    xcButton = 1u << 10,
    xcBitBtn = 1u << 11,
    xcSpeedButton = 1u << 12,
    xcSpin = 1u << 13,
    xcPanel = 1u << 14,
    xcGroupBox = 1u << 15,
    xcStatusBar = 1u << 16,
    xcTab = 1u << 17,
    xcTrackBar = 1u << 18,
    xcSystemMenu = 1u << 19,
    xcMenuItem = 1u << 20,
    xcFastReport = 1u << 21,
};
Q_DECLARE_FLAGS(TSkinControls, TSkinControl)

enum TSkinOption : quint32 {
    xoPreview = 1u << 0,
    xoToolbarBK = 1u << 1,
    xoCaptionButtonHint = 1u << 2,  // tool tips on the caption buttons
};
Q_DECLARE_FLAGS(TSkinOptions, TSkinOption)

enum class TSkinFormType {
    sfMainform,     // skin every top-level window of the program as it appears
    sfOnlyThisForm  // skin only the window that owns the engine
};

// Every kind except xcMenuItem and xcFastReport: the engine's default.
TSkinControls DefaultSkinControls();
TSkinOptions DefaultSkinOptions();
// The engine's default third-party class list (118 lines "ClassName=kind").
QStringList DefaultSkin3rd();

// First line of `lines` whose class name equals `className` without regard to
// case: its kind, lower-cased ("nil" included). nullopt when no line names the class.
// Lines without '=' are ignored; blanks around the name and the kind are dropped.
std::optional<QString> MatchSkin3rd(const QStringList& lines, QStringView className);

// Kind name of the Skin3rd list ("combobox", "pngbitbtn", ...) -> the kind that draws it.
std::optional<TSkinControl> ControlForKindName(QStringView kind);

// The "tag" of a widget: dynamic property "tag" (int), 0 when absent.
int WidgetTag(const QObject* o);

// True when the engine must leave `w` to the toolkit: its own tag equals the
// disable tag, or a group container (QGroupBox) above it carries that tag.
bool IsLeftAlone(const QWidget* w, int disableTag);

class TSkinData : public QObject {
    Q_OBJECT

public:
    explicit TSkinData(QObject* owner = nullptr);
    ~TSkinData() override;

    bool Active() const { return active_; }
    void SetActive(bool on);

    int DisableTag() const { return disableTag_; }
    void SetDisableTag(int tag) { disableTag_ = tag; }

    TSkinControls SkinControls() const { return skinControls_; }
    void SetSkinControls(TSkinControls c) { skinControls_ = c; }

    TSkinOptions Options() const { return options_; }
    void SetOptions(TSkinOptions o) { options_ = o; }

    TSkinFormType SkinFormtype() const { return skinFormtype_; }
    void SetSkinFormtype(TSkinFormType t) { skinFormtype_ = t; }

    QStringList Skin3rd() const { return FSkin3rd; }
    void SetSkin3rd(const QStringList& lines) { FSkin3rd = lines; }

    QByteArray SkinStream() const { return skinStream_; }
    // Reads the skin at once. A bad stream leaves every window to the toolkit.
    void SetSkinStream(const QByteArray& stream);

    bool SkinLoaded() const { return status_ == TSkinStreamStatus::Ok; }
    TSkinStreamStatus StreamStatus() const { return status_; }
    const TSkinDocument& Document() const { return document_; }

    // What the engine draws `w` as ("button", "combo", ... ; empty: left alone).
    // Independent of Active, so it can be checked without a screen.
    QString SkinKindOf(const QWidget* w) const;

    // Whether `top` currently wears this engine's frame and style.
    bool IsSkinned(const QWidget* top) const;

    static constexpr int kTitleHeight = 30;
    static constexpr int kBorder = 1;
    // How long a dialog just placed is held where it belongs against the window manager.
    static constexpr int kPlacementSettleMs = 5000;
    static constexpr int kPlacementCheckMs = 50;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Saved {
        Qt::WindowFlags Flags;
        QMargins Margins;
        QSize MinSize, MaxSize;
        QString StyleSheet;
    };

    bool wantsWindow(const QWidget* top) const;
    void applyAll();
    void removeAll();
    void skinWindow(QWidget* top);
    void unskinWindow(QWidget* top, bool restoreFlags);
    void markTree(QWidget* w);
    void markWidget(QWidget* w);
    QWidget* skinnedHostOf(const QWidget* w) const;
    // `before`: the size just before a resize that brought us here, if any; a dialog on
    // screen keeps the centre it had at that size.
    void placeTitleBar(QWidget* top, QSize before = QSize());
    // Dialog placement (DialogPlacement.cpp).
    void centreDialog(QWidget* dialog);
    void placeWhenMapped(QObject* window);
    void trackPlacement(QWidget* w, QEvent* event);

    bool active_ = false;
    int disableTag_ = 99;
    TSkinControls skinControls_ = DefaultSkinControls();
    TSkinOptions options_ = DefaultSkinOptions();
    TSkinFormType skinFormtype_ = TSkinFormType::sfMainform;
    QStringList FSkin3rd = DefaultSkin3rd();
    QByteArray skinStream_;
    TSkinStreamStatus status_ = TSkinStreamStatus::Short;
    TSkinDocument document_;
    QString styleSheet_;
    bool filterInstalled_ = false;
    QHash<QWidget*, Saved> skinned_;
    QSet<QWidget*> toPlace_;  // dialogs to centre when their window is mapped
    // Dialogs just placed and where they belong, until the window system has shown them
    // there: a window manager may put a new window where it likes, and is then told again.
    QHash<QWidget*, QPoint> placedAt_;
    QList<QPointer<QWidget>> skinnedOrder_;
};

}  // namespace skin

Q_DECLARE_OPERATORS_FOR_FLAGS(skin::TSkinControls)
Q_DECLARE_OPERATORS_FOR_FLAGS(skin::TSkinOptions)
