/*
 * Runs the skin engine on real widgets and windows. The first tests ask only which kind a widget
 * counts as, which depends on its class, its tag, the enabled controls and the third-party list.
 * The others load a skin, switch it on and show a window, then look at what the engine leaves
 * behind: frame flags, a title bar, a style sheet and a skinKind property on the widgets. Message
 * boxes block while they are open, so their tests set a timer first, measure inside it and close
 * the box from there.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QWindow>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

#include "tests/support/QtTestApp.h"
#include "app/skin/TSkinData.h"
#include "app/skin/TSkinTitleBar.h"

using namespace skin;

// Classes with third-party names, to see the Skin3rd list at work.
class TComboboxex : public QWidget {
    Q_OBJECT
};
// Derives from a button on purpose: without its nil line it would be drawn as one. Q_OBJECT gives
// the class its own name in the meta-object, and the .moc include at the end of the file brings in
// the code that needs.
class TWebBrowser : public QPushButton {
    Q_OBJECT
};

namespace {

class SkinEngine : public ::testing::Test {
protected:
    // Qt needs its application object before the first widget is made.
    void SetUp() override { TestApp(); }

    // Makes a window with a fixed client area of 200 by 100 and one button, not yet shown. It
    // stays on top so that the tests can see this flag survive when the engine changes the others.
    static std::unique_ptr<QMainWindow> fixedWindow() {
        auto w = std::make_unique<QMainWindow>();
        w->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
        auto* client = new QWidget;
        w->setCentralWidget(client);
        auto* b = new QPushButton("OK", client);
        b->setObjectName("OkButton");
        b->setGeometry(10, 10, 80, 25);
        w->setFixedSize(200, 100);
        w->setWindowTitle("Fixed");
        return w;
    }

    // Loads the built-in skin and switches the engine on. Most callers do this before showing the
    // window, so the skin is put on as the window appears.
    static void activeSkin(TSkinData& s) {
        s.SetSkinStream(DefaultSkinStream());
        s.SetActive(true);
    }
};

TEST_F(SkinEngine, KindsOfTheToolkitsControls) {
    TSkinData s;
    QWidget top;
    auto* button = new QPushButton(&top);
    auto* combo = new QComboBox(&top);
    // Only an editable combo box has a line edit; without this, lineEdit() below would be null.
    combo->setEditable(true);
    auto* panel = new QFrame(&top);
    panel->setFrameShape(QFrame::Panel);
    auto* bare = new QFrame(&top);  // no shape: not a panel
    auto* label = new QLabel("x", &top);
    auto* status = new QStatusBar(&top);
    EXPECT_EQ(s.SkinKindOf(button), "button");
    EXPECT_EQ(s.SkinKindOf(combo), "combo");
    EXPECT_EQ(s.SkinKindOf(combo->lineEdit()), "") << "the combo's edit belongs to the combo";
    EXPECT_EQ(s.SkinKindOf(panel), "panel");
    EXPECT_EQ(s.SkinKindOf(bare), "");
    EXPECT_EQ(s.SkinKindOf(label), "");
    EXPECT_EQ(s.SkinKindOf(status), "statusbar");
}

TEST_F(SkinEngine, SkinControlsSwitchKindsOff) {
    TSkinData s;
    QWidget top;
    auto* button = new QPushButton(&top);
    // Clears the button bit alone and leaves the other controls on.
    s.SetSkinControls(DefaultSkinControls() & ~TSkinControls(xcButton));
    EXPECT_EQ(s.SkinKindOf(button), "");
}

TEST_F(SkinEngine, DisableTagLeavesAControlAlone) {
    TSkinData s;
    QWidget top;
    auto* tagged = new QPushButton(&top);
    // The tag is a dynamic property, and a widget without one counts as 0. The engine's own
    // disable tag is 99 until it is changed.
    tagged->setProperty("tag", 99);
    auto* plain = new QPushButton(&top);
    EXPECT_EQ(WidgetTag(plain), 0);
    EXPECT_EQ(WidgetTag(tagged), 99);
    EXPECT_TRUE(IsLeftAlone(tagged, 99));
    EXPECT_FALSE(IsLeftAlone(plain, 99));
    EXPECT_EQ(s.SkinKindOf(tagged), "");
    EXPECT_EQ(s.SkinKindOf(plain), "button");

    // With 5 as the disable tag, 99 is an ordinary tag again. The next query already follows the
    // new value, so a kind must not be remembered across this call.
    s.SetDisableTag(5);
    EXPECT_EQ(s.SkinKindOf(tagged), "button");
}

TEST_F(SkinEngine, GroupPassesItsTagToItsChildren) {
    TSkinData s;
    QWidget top;
    auto* group = new QGroupBox("g", &top);
    // The radio button has no tag of its own; it is left alone only because the group around it
    // carries the disable tag.
    group->setProperty("tag", 99);
    auto* radio = new QRadioButton("r", group);
    EXPECT_EQ(s.SkinKindOf(group), "");
    EXPECT_EQ(s.SkinKindOf(radio), "");

    // A plain panel does not hand its tag down.
    auto* panel = new QFrame(&top);
    panel->setFrameShape(QFrame::Panel);
    panel->setProperty("tag", 99);
    auto* inPanel = new QPushButton(panel);
    EXPECT_EQ(s.SkinKindOf(panel), "");
    EXPECT_EQ(s.SkinKindOf(inPanel), "button");

    // An untagged group leaves its children's own tags to decide.
    auto* group2 = new QGroupBox("h", &top);
    auto* radio2 = new QRadioButton("r", group2);
    EXPECT_EQ(s.SkinKindOf(radio2), "radiobutton");
}

TEST_F(SkinEngine, Skin3rdClassesAreDrawnAsTheirKind) {
    TSkinData s;
    QWidget top;
    // A bare QWidget has no kind by itself, so combo can only come from the third-party list. Once
    // the list is emptied below, the kind is gone.
    auto* ex = new TComboboxex;
    ex->setParent(&top);
    auto* browser = new TWebBrowser;
    browser->setParent(&top);
    EXPECT_EQ(s.SkinKindOf(ex), "combo");
    EXPECT_EQ(s.SkinKindOf(browser), "") << "nil wins over the button it derives from";
    s.SetSkin3rd({});
    EXPECT_EQ(s.SkinKindOf(ex), "");
    EXPECT_EQ(s.SkinKindOf(browser), "button");
}

TEST_F(SkinEngine, ActiveSkinsAWindowAndOffGivesItBack) {
    auto w = fixedWindow();
    TSkinData s;
    activeSkin(s);
    ASSERT_TRUE(s.SkinLoaded());
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));

    EXPECT_TRUE(s.IsSkinned(w.get()));
    EXPECT_TRUE(w->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // The window grows around its client area: a border on both sides in each direction, and the
    // title bar's height on top. The 200 by 100 client area must not shrink to make room.
    EXPECT_EQ(w->size(), QSize(200 + 2 * TSkinData::kBorder, 100 + TSkinData::kTitleHeight + 2 * TSkinData::kBorder));
    EXPECT_EQ(w->centralWidget()->size(), QSize(200, 100)) << "the client area keeps its size";
    auto* bar = w->findChild<TSkinTitleBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    auto* caption = bar->findChild<QLabel*>("SkinTitleCaption");
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text(), "Fixed");
    w->setWindowTitle("Renamed");
    EXPECT_EQ(caption->text(), "Renamed");
    // Asks whether the button would show if the bar did, so the answer does not depend on the
    // state of the window.
    EXPECT_TRUE(bar->findChild<QToolButton*>("SkinMinimizeButton")->isVisibleTo(bar));
    EXPECT_TRUE(bar->findChild<QToolButton*>("SkinCloseButton")->isVisibleTo(bar));
    EXPECT_EQ(bar->findChild<QToolButton*>("SkinCloseButton")->toolTip(), "关闭");
    EXPECT_EQ(w->findChild<QPushButton*>("OkButton")->property("skinKind").toString(), "button");
    EXPECT_EQ(w->centralWidget()->property("skinKind").toString(), "client");
    EXPECT_FALSE(w->styleSheet().isEmpty());

    // Switching off must undo everything at once, since no events are processed before the checks
    // below: flags, size, title bar, style sheet and properties.
    s.SetActive(false);
    EXPECT_FALSE(s.IsSkinned(w.get()));
    EXPECT_FALSE(w->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(w->size(), QSize(200, 100));
    EXPECT_EQ(w->findChild<TSkinTitleBar*>(), nullptr);
    EXPECT_TRUE(w->styleSheet().isEmpty());
    // An invalid value means the property was removed, not just set to an empty text.
    EXPECT_FALSE(w->findChild<QPushButton*>("OkButton")->property("skinKind").isValid());
    // Qt hides a window when its flags change, so the engine has to show it again after taking the
    // frame back.
    EXPECT_TRUE(w->isVisible());
}

TEST_F(SkinEngine, TitleBarCloseClosesTheWindow) {
    auto w = fixedWindow();
    TSkinData s;
    activeSkin(s);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    auto* close = w->findChild<QToolButton*>("SkinCloseButton");
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    // Closing only hides the window here; the unique_ptr still owns it, so it can be asked
    // afterwards.
    EXPECT_FALSE(w->isVisible());
}

TEST_F(SkinEngine, DraggingTheTitleBarMovesTheWindow) {
    auto w = fixedWindow();
    TSkinData s;
    activeSkin(s);
    w->move(100, 100);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    auto* bar = w->findChild<TSkinTitleBar*>();
    ASSERT_NE(bar, nullptr);
    const QPoint start = w->pos();
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(60, 10));
    // Built by hand to say that the left button is held during the move. The pointer goes from
    // (60, 10) to (90, 30) on the bar, so the window must move by (30, 20), and the release must
    // add nothing to that.
    QMouseEvent move(QEvent::MouseMove, QPointF(90, 30), bar->mapToGlobal(QPointF(90, 30)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &move);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(90, 30));
    EXPECT_EQ(w->pos(), start + QPoint(30, 20));
}

TEST_F(SkinEngine, SystemMenuOffersMinimizeAndClose) {
    auto w = fixedWindow();
    TSkinData s;
    activeSkin(s);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    auto* bar = w->findChild<TSkinTitleBar*>();
    ASSERT_NE(bar, nullptr);
    QStringList texts;
    // Separators are skipped, so only the entries' texts and their order are fixed.
    for (QAction* a : bar->SystemMenu()->actions())
        if (!a->isSeparator()) texts << a->text();
    EXPECT_EQ(texts, QStringList({"还原(&R)", "最小化(&N)", "关闭(&C)"}));
    EXPECT_EQ(bar->SystemMenu()->property("skinKind").toString(), "systemmenu");
    // The close entry comes last. Triggering it directly does the work without opening the menu,
    // which would block.
    bar->SystemMenu()->actions().last()->trigger();
    EXPECT_FALSE(w->isVisible());
}

TEST_F(SkinEngine, WindowWithTheDisableTagIsNotSkinned) {
    auto w = fixedWindow();
    // The tag is on the window before it is shown, because that is when the skin would be put on.
    w->setProperty("tag", 99);
    TSkinData s;
    activeSkin(s);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    EXPECT_FALSE(s.IsSkinned(w.get()));
    EXPECT_FALSE(w->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(w->size(), QSize(200, 100));
}

TEST_F(SkinEngine, MessageBoxesAreSkinnedAsTheyAppear) {
    TSkinData s;
    activeSkin(s);
    bool sawSkin = false, sawFrameless = false, captionFits = false;
    // Set before the box opens, since information() returns only after the box is closed. The
    // timer fires in the box's own event loop, finds the box among the top-level widgets and
    // accepts it to let the test go on.
    QTimer::singleShot(0, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) {
                sawSkin = s.IsSkinned(box) && box->findChild<TSkinTitleBar*>() != nullptr;
                sawFrameless = box->windowFlags().testFlag(Qt::FramelessWindowHint);
                auto* bar = box->findChild<TSkinTitleBar*>();
                captionFits = bar && box->width() >= bar->minimumSizeHint().width();
                box->accept();
            }
        }
    });
    QMessageBox::information(nullptr, "A rather long title for a small box", "Text");
    EXPECT_TRUE(sawSkin);
    EXPECT_TRUE(captionFits);
    EXPECT_TRUE(sawFrameless);
}

// Records where a top-level window is whenever it moves once it is on screen
// (exposed): a move then is a visible jump.
class MovesOnScreen : public QObject {
public:
    explicit MovesOnScreen(QWidget* w) { w->installEventFilter(this); }
    QList<QPoint> moves;

protected:
    // Returns false so that the watched widget still handles the event. The cast holds because the
    // constructor installs the filter on a QWidget only. Moves before exposure are left out:
    // placing a window then is not seen.
    bool eventFilter(QObject* o, QEvent* e) override {
        auto* w = static_cast<QWidget*>(o);
        if (e->type() == QEvent::Move && w->windowHandle() && w->windowHandle()->isExposed()) moves << w->pos();
        return false;
    }
};

TEST_F(SkinEngine, SkinnedMessageBoxIsCentredOverItsParentWithoutAJump) {
    auto w = fixedWindow();
    TSkinData s;
    activeSkin(s);
    w->move(300, 200);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));

    // The title is wider than the box Qt makes, so the engine widens the box.
    QMessageBox box(QMessageBox::NoIcon, "A rather long title for a small message box", "Text", QMessageBox::Ok,
                    w.get());
    MovesOnScreen watcher(&box);
    QRect seen;
    // Starts as true so that the test fails if the timer never gets to read the real value.
    bool movedByEngine = true;
    QTimer::singleShot(0, [&] {
        seen = box.frameGeometry();
        // An explicit move() sets WA_Moved, and Qt then no longer centres a dialog itself. The
        // engine may therefore change the box's size before it is shown, but not its position.
        movedByEngine = box.testAttribute(Qt::WA_Moved);
        box.accept();
    });
    box.exec();

    ASSERT_TRUE(s.IsSkinned(&box));
    auto* bar = box.findChild<TSkinTitleBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_GE(seen.width(), bar->minimumSizeHint().width()) << "the caption fits";
    EXPECT_FALSE(movedByEngine) << "placing the box is left to Qt";
    const QPoint parentCentre = w->frameGeometry().center();
    // One pixel of tolerance, because centres are whole numbers and odd and even widths round
    // differently.
    EXPECT_LE(std::abs(seen.center().x() - parentCentre.x()), 1)
        << "box at " << seen.x() << "," << seen.y() << " " << seen.width() << "x" << seen.height();
    EXPECT_LE(std::abs(seen.center().y() - parentCentre.y()), 1);
    EXPECT_TRUE(watcher.moves.isEmpty()) << "the box moved after it was shown";
}

TEST_F(SkinEngine, BoxWithoutParentStaysOverTheActiveWindowWhileHeld) {
    // Once shown, the box is the active window itself: the window it is held over must stay
    // the one it was first centred over, not become the middle of the screen.
    auto w = fixedWindow();
    TSkinData s;
    activeSkin(s);
    // Near the corner, so that the middle of this window and the middle of the screen are easy to
    // tell apart.
    w->move(40, 30);
    w->show();
    w->activateWindow();
    // The box has no parent and goes by the active window, so this one must really be active
    // before the box opens.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));

    QMessageBox box(QMessageBox::NoIcon, "Sarnovik[毫秒级]", "时间服务器繁忙！", QMessageBox::Ok);
    QRect first, held;
    // The first timer only measures; the second, much later, measures again and closes the box.
    // Both must be set before exec() blocks.
    QTimer::singleShot(0, [&] { first = box.frameGeometry(); });
    // Well into the hold, after many of its checks.
    QTimer::singleShot(20 * TSkinData::kPlacementCheckMs, [&] {
        held = box.frameGeometry();
        box.accept();
    });
    box.exec();

    const QPoint under = w->frameGeometry().center();
    EXPECT_LE(std::abs(first.center().x() - under.x()), 1) << first.x() << "," << first.y();
    EXPECT_LE(std::abs(held.center().x() - under.x()), 1) << held.x() << "," << held.y();
    EXPECT_LE(std::abs(held.center().y() - under.y()), 1) << held.x() << "," << held.y();
}

TEST_F(SkinEngine, ShownDialogThatGrowsForItsCaptionKeepsItsCentre) {
    TSkinData s;
    activeSkin(s);
    QDialog dialog;
    dialog.setWindowTitle("x");
    dialog.resize(120, 60);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ASSERT_TRUE(s.IsSkinned(&dialog));
    // An explicit move after showing: Qt will not centre the dialog again, so keeping the centre
    // while it grows is up to the engine.
    dialog.move(200, 150);
    const QPoint centre = dialog.frameGeometry().center();
    const int before = dialog.width();
    dialog.setWindowTitle("A caption much wider than the little dialog it names");
    // Delivers events still waiting after the title change, so that the width read next is the
    // final one.
    QCoreApplication::sendPostedEvents();
    EXPECT_GT(dialog.width(), before);
    EXPECT_LE(std::abs(dialog.frameGeometry().center().x() - centre.x()), 1);
}

TEST_F(SkinEngine, MessageBoxWithoutIconKeepsItsTextAsFarInAsItsButtons) {
    TSkinData s;
    activeSkin(s);
    // Minus one means not measured: the checks below then fail instead of comparing two missing
    // values.
    int textIn = -1, buttonsIn = -1;
    // A caption wider than the text makes the engine widen the box too.
    QMessageBox box(QMessageBox::NoIcon, "Sarnovik[毫秒级] and a caption wider than the text", "时间服务器繁忙！",
                    QMessageBox::Ok);
    QTimer::singleShot(0, [&] {
        auto* label = box.findChild<QLabel*>("qt_msgbox_label");
        auto* buttons = box.findChild<QDialogButtonBox*>();
        if (label && buttons) {
            textIn = label->mapTo(&box, label->contentsRect().topLeft()).x();
            const QRect b = buttons->buttons().value(0)->geometry();
            // The right edge of a QRect is its last pixel, hence the extra one: in a box 300 wide,
            // a button ending at pixel 289 is 300 - 289 - 1 = 10 px in.
            buttonsIn = box.width() - buttons->mapTo(&box, b.topRight()).x() - 1;
        }
        box.accept();
    });
    box.exec();
    ASSERT_GE(textIn, 0);
    ASSERT_GE(buttonsIn, 0);
    EXPECT_LE(std::abs(textIn - buttonsIn), 2) << "text " << textIn << " px in, button " << buttonsIn;
}

TEST_F(SkinEngine, MessageBoxTextTakesTheSkinsColourOverThePlatformsOwn) {
    // As the Windows platform does: message-box text gets a palette of its own, dark text
    // for a light box, which on the skin's dark ground could hardly be read.
    const QPalette before = QApplication::palette("QMessageBoxLabel");
    QPalette platformOwn = before;
    platformOwn.setColor(QPalette::WindowText, Qt::black);
    // This palette belongs to the whole application. It is put back before the colour is checked,
    // so a failed check cannot leave it changed for later tests.
    QApplication::setPalette(platformOwn, "QMessageBoxLabel");
    TSkinData s;
    activeSkin(s);
    QColor text;
    QMessageBox box(QMessageBox::NoIcon, "Sarnovik[毫秒级]", "时间服务器繁忙！", QMessageBox::Ok);
    QTimer::singleShot(0, [&] {
        if (auto* label = box.findChild<QLabel*>("qt_msgbox_label"))
            text = label->palette().color(label->foregroundRole());
        box.accept();
    });
    box.exec();
    QApplication::setPalette(before, "QMessageBoxLabel");
    EXPECT_EQ(text, QColor("#e6ecf1")) << text.name().toStdString();
}

TEST_F(SkinEngine, MessageBoxWithIconKeepsTheGapAfterIt) {
    TSkinData s;
    activeSkin(s);
    int gap = -1;
    QMessageBox box(QMessageBox::Information, "Title", "Text", QMessageBox::Ok);
    QTimer::singleShot(0, [&] {
        auto* label = box.findChild<QLabel*>("qt_msgbox_label");
        auto* icon = box.findChild<QLabel*>("qt_msgboxex_icon_label");
        // Two touching widgets give 1 here, since right() is the last pixel inside: an icon ending
        // at 41 beside text starting at 42. Hence the check for more than 1.
        if (label && icon) gap = label->geometry().left() - icon->geometry().right();
        box.accept();
    });
    box.exec();
    EXPECT_GT(gap, 1) << "text must not touch the icon";
}

// A stream that cannot be loaded leaves the engine switched on but without a skin, and windows
// then keep their frame, size and empty style sheet.
TEST_F(SkinEngine, BadStreamLeavesTheToolkitLook) {
    // The lengths are given because the data holds zero bytes, at which a plain C string would
    // end.
    for (const QByteArray& bad : {QByteArray(), QByteArray("\x10\x00\x00\x00junk", 8),
                                  QByteArray("\x04\x00\x00\x00\x00\x00\x00\x10zzzz", 12)}) {
        auto w = fixedWindow();
        TSkinData s;
        s.SetSkinStream(bad);
        s.SetActive(true);
        EXPECT_FALSE(s.SkinLoaded());
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        EXPECT_FALSE(s.IsSkinned(w.get()));
        EXPECT_FALSE(w->windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_TRUE(w->styleSheet().isEmpty());
        EXPECT_EQ(w->size(), QSize(200, 100));
    }
}

TEST_F(SkinEngine, NewStreamWhileActiveReskins) {
    auto w = fixedWindow();
    TSkinData s;
    activeSkin(s);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    ASSERT_TRUE(s.IsSkinned(w.get()));
    // A bad stream while active takes the skin off the open window at once. The engine stays
    // active, so the good stream below skins it again without another SetActive or show.
    s.SetSkinStream("broken");
    EXPECT_FALSE(s.IsSkinned(w.get()));
    EXPECT_FALSE(w->windowFlags().testFlag(Qt::FramelessWindowHint));
    s.SetSkinStream(DefaultSkinStream());
    EXPECT_TRUE(s.IsSkinned(w.get()));
}

TEST_F(SkinEngine, WidgetsAddedLaterGetTheirKind) {
    auto w = fixedWindow();
    TSkinData s;
    activeSkin(s);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    auto* late = new QPushButton("late", w->centralWidget());
    // A child added to a visible window stays hidden until it is shown; by the time show() returns
    // it must have its kind.
    late->show();
    EXPECT_EQ(late->property("skinKind").toString(), "button");
}

TEST_F(SkinEngine, OnlyThisFormSkinsTheOwnerAlone) {
    auto owner = fixedWindow();
    auto other = fixedWindow();
    // The window passed as parent is both the form to skin and the owner that deletes the engine,
    // so the test does not delete it.
    auto* s = new TSkinData(owner.get());
    // Set before the engine is switched on, so the other window is never skinned in between.
    s->SetSkinFormtype(TSkinFormType::sfOnlyThisForm);
    activeSkin(*s);
    owner->show();
    other->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(other.get()));
    EXPECT_TRUE(s->IsSkinned(owner.get()));
    EXPECT_FALSE(s->IsSkinned(other.get()));
}

}  // namespace

#include "SkinEngineTest.moc"
