/*
 * Builds the real main window afresh for each fixture test and checks its stored layout, texts,
 * fonts, keyboard handling, remembered server, upgrade address and skin. A test presses keys or
 * buttons, then reads the handler names gathered in calls, the addresses gathered in opened or the
 * message boxes seen. Get time goes on after the press that starts it, so a test that reads its
 * outcome has to call WaitForCommands first. Tests that press it put the loopback address in the
 * server box beforehand. The centring rule is also checked on its own, as plain arithmetic without
 * a window.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <memory>

#include "CommandFakes.h"
#include "tests/support/OpenPolicy.h"
#include "tests/support/QtTestApp.h"
#include "app/Application.h"
#include "app/DesktopCenter.h"
#include "app/ServerMemory.h"
#include "app/Unit1.h"
#include "app/skin/TSkinData.h"
#include "core/measure/ServerAddress.h"
#include "tests/support/ScriptedTimeServer.h"

#include <SarnovikVersion.h>

namespace {

class Form : public ::testing::Test {
protected:
    // The remembered address is dropped before the window is built, because a new window fills its
    // server box from it; otherwise one test's address would show up in the next test's box.
    // Handlers are heard only from here on, so calls starts empty and FormCreate is not in it.
    void SetUp() override {
        TestApp();
        commandfakes::ForgetServerAddress();
        form = std::make_unique<TForm1>();
        commandfakes::HearHandlers(*form, [this](const char* h) { calls << QString::fromLatin1(h); });
        // Presses of get time and sync stay on this machine and show no box: a loopback
        // server that answers (tests change the server box to 127.0.0.1 before they
        // press), a fake zone, and a fake clock that has no right to be set. A box that
        // shows all the same is closed.
        form->IdTime1->SetPort(server.Port());
        clock.enableAllowed = false;
    }

    // The address every test that presses get time or sync uses.
    void loopbackOnly() { form->ComboBox_SeverTime->setCurrentText("127.0.0.1"); }

    // Keyboard tests need this rather than a plain show(), since QApplication::focusWidget() gives
    // a widget only while one of the program's windows is active. A failed ASSERT returns from
    // this helper alone; the calling test goes on.
    void showActive() {
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    // Position within the client area: the area under the frame, where the
    // window's own controls and its status bar live.
    QRect clientRect(const QWidget* w) const {
        // Taking off the central widget's own offset makes the result independent of the frame the
        // skin draws inside the window. If the central widget sat at (3, 26), a control mapped to
        // (77, 37) would come out as (74, 11).
        const QPoint origin = form->centralWidget()->geometry().topLeft();
        return QRect(w->mapTo(form.get(), QPoint(0, 0)) - origin, w->size());
    }

    QApplication& app = TestApp();  // first: the box closer's timer needs it
    timeserver::ScriptedTimeServer server{timeserver::CountThenClose(3574368000u)};
    fakes::FakeZone zone = fakes::EastEight();
    // Declared after the zone it is given, so that it is destroyed first and never outlives it.
    // The clock and its installer below follow the same order.
    clocksvc::ScopedZoneSource zoneInstalled{zone};
    fakes::RecordingClock clock{true};
    clocksvc::ScopedClockBackEnd clockInstalled{clock};
    clocksync::ScopedPolicy anyStep{fakes::OpenPolicy()};
    commandfakes::StillLines lines;  // what a get time showed stays on the time lines
    // Null until SetUp, so the window is built when every other member, the opener and the box
    // closer included, already exists.
    std::unique_ptr<TForm1> form;
    // Handler names in the order they ran, one entry for each run. Tests compare the whole list
    // where order matters and use count() where only the number does.
    QStringList calls;
    commandfakes::RecordingOpener opener;
    // A second name for the opener's own list, not a copy, so addresses opened later appear here
    // too. It has to be declared after opener.
    QStringList& opened = opener.opened;
    commandfakes::ModalBoxCloser boxes;
};

// The title and the version are joined without a space: the first literal is the second one
// followed directly by 1.0.20130408.
TEST_F(Form, CaptionCarriesTheVersionWithNothingBetween) {
    EXPECT_EQ(form->windowTitle(), QString("Sarnovik[毫秒级]1.0.20130408"));
    EXPECT_EQ(sarnovik::ApplicationTitle(), QString("Sarnovik[毫秒级]"));
}

// The fixture's own window cannot show this, because it is listened to only after its constructor
// has returned. A second window is therefore caught through OnLoad, which runs before FormCreate:
// ProductId is still empty there, and a listener added at that point hears the call.
TEST_F(Form, FormCreateRanOnceAndSetTheProductId) {
    EXPECT_EQ(form->ProductId, "Quorvelin");
    int created = 0;
    commandfakes::OnLoad watch([&](TForm1& f) {
        EXPECT_TRUE(f.ProductId.isEmpty()) << "empty until FormCreate";
        commandfakes::HearHandlers(f, [&](const char* h) {
            if (QLatin1String(h) == QLatin1String("FormCreate")) ++created;
        });
    });
    TForm1 traced;
    EXPECT_EQ(created, 1);
}

// The constructor's second argument is the address of a pointer that it fills with the new window.
// Reading ref inside the OnLoad hook shows that it is already filled while the window is loading,
// so code run during the load may use it.
TEST_F(Form, GlobalReferenceIsSetBeforeConstructionEnds) {
    TForm1* ref = nullptr;
    TForm1* seenDuringLoad = nullptr;
    commandfakes::OnLoad watch([&](TForm1&) { seenDuringLoad = ref; });
    TForm1 f(nullptr, &ref);
    EXPECT_EQ(ref, &f);
    EXPECT_EQ(seenDuringLoad, &f);
}

// One expected control. The geometry is relative to the parent named in the row, and a null text
// means that the text is not compared.
struct ControlRow {
    const char* name;
    const char* cls;
    const char* parent;  // "client" = the window's client area
    QRect geometry;
    const char* text;
};

// Compares each control with its row, found by object name. A missing control ends the test, since
// the later checks would dereference null.
TEST_F(Form, ControlsHaveTheirClassParentGeometryAndText) {
    const ControlRow rows[] = {
        {"Label3", "QLabel", "client", {15, 14, 48, 12}, "网络地址"},
        {"ComboBox_SeverTime", "QComboBox", "client", {74, 11, 143, 20}, "129.6.15.28"},
        {"Button1", "QPushButton", "client", {279, 8, 81, 25}, "获取时间(&G)"},
        {"Button2", "QPushButton", "client", {279, 40, 81, 25}, "校对时间(&A)"},
        {"Button4", "QPushButton", "client", {279, 71, 81, 25}, "软件升级"},
        {"Button3", "QPushButton", "client", {279, 101, 81, 25}, "退出程序(&X)"},
        {"Panel1", "QFrame", "client", {8, 40, 257, 85}, nullptr},
        {"Label1", "QLabel", "Panel1", {8, 20, 60, 12}, "系统时间："},
        {"Label2", "QLabel", "Panel1", {8, 53, 60, 12}, "网络时间："},
        {"Edit_SoftVer", "QLineEdit", "client", {144, 37, 121, 20}, "1.0.20130408"},
    };
    // Shown first, so that the layout has placed the central widget before positions are measured
    // against it.
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    for (const ControlRow& r : rows) {
        SCOPED_TRACE(r.name);
        auto* w = form->findChild<QWidget*>(QLatin1String(r.name));
        ASSERT_NE(w, nullptr);
        // className() names the object's own class, so a control replaced by a subclass with its
        // own meta-object fails here, even though the casts below would accept it.
        EXPECT_STREQ(w->metaObject()->className(), r.cls);
        const QWidget* parent = w->parentWidget();
        if (QLatin1String(r.parent) == "client") {
            EXPECT_EQ(parent, form->centralWidget());
            EXPECT_EQ(clientRect(w), r.geometry);
        } else {
            EXPECT_EQ(parent->objectName(), QLatin1String(r.parent));
            EXPECT_EQ(w->geometry(), r.geometry);
        }
        // Panel1 is the row without a text; a frame has none to read.
        if (!r.text) continue;
        QString text;
        if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
        if (auto* b = qobject_cast<QPushButton*>(w)) text = b->text();
        if (auto* c = qobject_cast<QComboBox*>(w)) text = c->currentText();
        if (auto* e = qobject_cast<QLineEdit*>(w)) text = e->text();
        EXPECT_EQ(text, QString(r.text));
    }
    EXPECT_EQ(form->Panel1->frameShadow(), QFrame::Sunken);
}

// The status bar begins at y = 131, exactly where the client area of height 131 ends. With its own
// 19 pixels the two make up 150, the window height expected once the skin is off.
TEST_F(Form, ClientAreaAndStatusBar) {
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    EXPECT_EQ(form->centralWidget()->size(), QSize(368, 131));
    EXPECT_EQ(clientRect(form->StatusBar1), QRect(0, 131, 368, 19));
    EXPECT_FALSE(form->StatusBar1->isSizeGripEnabled());
    QLabel* panel = form->StatusPanel(0);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(form->StatusPanel(1), nullptr) << "one panel";
    EXPECT_EQ(panel->text(), QString("绿色版 免安装 无广告 无插件"));
    EXPECT_GT(panel->width(), 300) << "the last panel runs to the right edge despite its width 50";
    EXPECT_EQ(form->StatusBar1->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(form->Panel1->focusPolicy(), Qt::NoFocus);
}

// An active skin adds FramelessWindowHint, so that one flag is masked out and the rest are
// compared alike with and without a skin.
TEST_F(Form, WindowIsFixedTopmostWithMinimizeAndClose) {
    const Qt::WindowFlags f =
        form->SkinData1->Active() ? form->windowFlags() & ~Qt::FramelessWindowHint : form->windowFlags();
    EXPECT_TRUE(f.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(f.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(f.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(f.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_FALSE(f.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(f.testFlag(Qt::WindowContextHelpButtonHint));
    EXPECT_EQ(form->minimumSize(), form->maximumSize()) << "the user cannot resize it";
    // The plain size is read only after the skin is off; 368 x 150 is the client area and status
    // bar together, without a drawn frame.
    form->SkinData1->SetActive(false);
    EXPECT_EQ(form->size(), QSize(368, 150));
    EXPECT_FALSE(form->windowIcon().isNull());
}

// font().family() returns the name that was asked for, even on a machine without that font.
// QFontInfo tells which face is really used, and that answer depends on the machine.
TEST_F(Form, FontsAreTheStoredOnes) {
    EXPECT_EQ(form->font().family(), QString("宋体"));
    EXPECT_EQ(form->font().pixelSize(), 12);
    for (QLabel* l : {form->Label1, form->Label2, form->Label3}) {
        EXPECT_EQ(l->font().pixelSize(), 12);
        EXPECT_EQ(l->palette().color(QPalette::WindowText), QColor(Qt::white));
    }
    EXPECT_EQ(form->Button1->font().pixelSize(), 12);
    // Where 宋体 is missing, a CJK face stands in for it.
    const QString used = QFontInfo(form->Label3->font()).family();
    // The resolved face is checked only where WenQuanYi Micro Hei is installed. The checks above
    // have already run by then on every machine.
    if (!QFontDatabase::families().contains("WenQuanYi Micro Hei"))
        GTEST_SKIP() << "no WenQuanYi font on this machine; resolved to " << used.toStdString();
    EXPECT_TRUE(used == "宋体" || used == "SimSun" || used.startsWith("WenQuanYi")) << used.toStdString();
}

TEST_F(Form, StatusBarHasTheSystemSizeInTheWindowsFamily) {
    // One family for the whole window: the status bar's Han text needs no second CJK face.
    const QFont system = QApplication::font("QStatusBar");
    // The size comes from the system's status bar font and the families from the window. QFont
    // keeps a size either in points or in pixels and reports -1 for the other, so comparing both
    // also checks that the unit is the same.
    const QFont status = form->StatusBar1->font();
    EXPECT_EQ(status.families(), form->font().families());
    EXPECT_EQ(status.pointSizeF(), system.pointSizeF());
    EXPECT_EQ(status.pixelSize(), system.pixelSize());
    EXPECT_EQ(status.weight(), system.weight());
    ASSERT_NE(form->StatusPanel(0), nullptr);
    EXPECT_EQ(QFontInfo(form->StatusPanel(0)->font()).family(), QFontInfo(form->Label3->font()).family());
}

// The two stored entries, then well-known SNTP servers, mainland China's first. (Only the
// list is looked at: no test asks these servers.)
TEST_F(Form, ServerBoxHoldsTheStoredEntriesAndWellKnownServers) {
    const QStringList expected{"129.6.15.28",
                               "129.6.15.29",
                               "ntp://ntp.ntsc.ac.cn",
                               "ntp://ntp.aliyun.com",
                               "ntp://time1.cloud.tencent.com",
                               "ntp://cn.pool.ntp.org",
                               "ntp://time.windows.com",
                               "ntp://pool.ntp.org"};
    QComboBox* c = form->ComboBox_SeverTime;
    EXPECT_TRUE(c->isEditable());
    QStringList items;
    for (int i = 0; i < c->count(); ++i) items << c->itemText(i);
    EXPECT_EQ(items, expected);
    for (const QString& item : items.mid(2)) {
        const sources::ServerAddress a = sources::ParseServerAddress(item.toStdString());
        EXPECT_EQ(a.protocol, sources::ServerProtocol::Sntp) << item.toStdString();
        EXPECT_EQ(a.port, 123) << item.toStdString();
    }
    EXPECT_EQ(c->currentText(), "129.6.15.28");
    EXPECT_EQ(c->insertPolicy(), QComboBox::NoInsert);
    // Return in this box runs get time, so the address must already be the loopback one before any
    // key is pressed.
    loopbackOnly();
    showActive();
    c->setFocus();
    // With the old text selected, the typed address replaces it instead of being inserted into it.
    c->lineEdit()->selectAll();
    QTest::keyClicks(c->lineEdit(), "127.0.0.1");
    QTest::keyClick(c->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(c->currentText(), "127.0.0.1") << "typing another address is allowed";
    EXPECT_EQ(c->count(), expected.size()) << "and never added to the list";
}

// Enter in the server box asks the server in it, as get time does.
TEST_F(Form, EnterInTheServerBoxRunsGetTime) {
    loopbackOnly();
    showActive();
    QComboBox* c = form->ComboBox_SeverTime;
    c->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(calls, QStringList({"Button1Click", "Button1Click"}));
    commandfakes::WaitForCommands(*form);
    EXPECT_NE(form->Label2->text(), "网络时间：") << "the server's time is shown";
    EXPECT_GE(server.Accepted(), 1u);
}

// An address wider than the box: its start shows, and the whole of it in the tooltip.
TEST_F(Form, LongAddressShowsItsStartAndTheWholeInATooltip) {
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QComboBox* c = form->ComboBox_SeverTime;
    QLineEdit* edit = c->lineEdit();
    for (const QString& text :
         {QString("ntp://time1.cloud.tencent.com:12345"), QString("ntp://[::1]:12345 and more")}) {
        c->setCurrentText(text);
        EXPECT_EQ(edit->cursorPosition(), 0) << text.toStdString();
        // A line edit scrolls to keep its cursor visible, so a cursor at position 0 drawn near the
        // left edge shows that the text is not scrolled away.
        EXPECT_LT(edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().left(), 6)
            << "the first characters are in view";
        // Guards the test itself: if a font or layout change made the text fit, the checks on a
        // long address would prove nothing.
        EXPECT_GT(edit->fontMetrics().horizontalAdvance(text), edit->width()) << "the case needs a long text";
        EXPECT_EQ(c->toolTip(), text);
    }
    c->setCurrentText("127.0.0.1");
    EXPECT_TRUE(c->toolTip().isEmpty()) << "a text that fits needs no tooltip";

    // Typing keeps the cursor where the user types; leaving the box shows the start again.
    showActive();
    c->setFocus();
    edit->end(false);
    QTest::keyClicks(edit, ":12345 and more");
    EXPECT_EQ(edit->cursorPosition(), edit->text().size());
    EXPECT_EQ(c->toolTip(), "127.0.0.1:12345 and more");
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_EQ(edit->cursorPosition(), 0);

    // An entry picked from the list shows its start too.
    c->setCurrentIndex(2);
    EXPECT_EQ(edit->cursorPosition(), 0);
}

// The list opens wide enough for its longest entry, though the box is narrower.
TEST_F(Form, ListIsWideEnoughForItsLongestEntry) {
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QComboBox* c = form->ComboBox_SeverTime;
    int widest = 0;
    for (int i = 0; i < c->count(); ++i)
        widest = std::max(widest, c->view()->fontMetrics().horizontalAdvance(c->itemText(i)));
    // Without an entry wider than the box, a list merely as wide as the box would pass.
    ASSERT_GT(widest, c->width()) << "the case needs an entry wider than the box";
    c->showPopup();
    QTRY_VERIFY(c->view()->isVisible());
    // The viewport is measured rather than the view, because a frame or a scroll bar takes width
    // away from the text.
    EXPECT_GE(c->view()->viewport()->width(), widest);
    c->hidePopup();
}

// The address last used is in the box at the next start, and nothing is asked by itself.
TEST_F(Form, AddressLastUsedIsThereAtTheNextStart) {
    form->ComboBox_SeverTime->setCurrentText(" 127.0.0.1 ");
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    commandfakes::WaitForCommands(*form);
    ASSERT_EQ(server.Accepted(), 1u);
    {
        TForm1 next;
        EXPECT_EQ(next.ComboBox_SeverTime->currentText(), "127.0.0.1") << "as it was used: trimmed";
        EXPECT_EQ(next.ComboBox_SeverTime->count(), form->ComboBox_SeverTime->count()) << "not added to the list";
        EXPECT_EQ(next.ComboBox_SeverTime->lineEdit()->cursorPosition(), 0);
        // Leaves a query that starts by itself time to reach the server. The count of 1 belongs to
        // the press above, so any further connection would show.
        QTest::qWait(200);
        EXPECT_FALSE(next.CommandRunning());
        EXPECT_EQ(server.Accepted(), 1u) << "the remembered server is never asked by itself";
    }

    // A text that names no server is not kept.
    form->ComboBox_SeverTime->setCurrentText("http://127.0.0.1");
    // The press runs the command, but this text does not parse as a server, so the address stored
    // earlier must survive it.
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    commandfakes::WaitForCommands(*form);
    EXPECT_EQ(sarnovik::RememberedServerAddress(), "127.0.0.1");

    // An entry of the list comes back as that entry.
    sarnovik::RememberServerAddress("129.6.15.29");
    TForm1 third;
    // Index 1 is the second entry of the list. Checking the index, not just the text, shows that
    // the entry itself is selected.
    EXPECT_EQ(third.ComboBox_SeverTime->currentIndex(), 1);

    // Kept in the user's settings, which this test program keeps in a folder of its own.
    const QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "Sarnovik", "Sarnovik");
    EXPECT_EQ(settings.value("ServerAddress").toString(), "129.6.15.29");
    // On Windows, NativeFormat means the registry and fileName() is a key path, so the folder
    // check applies only elsewhere.
    if (!settings.fileName().startsWith("\\HKEY_CURRENT_USER")) {
        EXPECT_TRUE(settings.fileName().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")))
            << settings.fileName().toStdString();
    }
}

// This hidden edit holds the version that the caption and the upgrade address are made from, so it
// must keep its text although the user never sees or reaches it.
TEST_F(Form, VersionEditIsHiddenAndNeverFocused) {
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    EXPECT_FALSE(form->Edit_SoftVer->isVisible());
    EXPECT_EQ(form->Edit_SoftVer->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(form->Edit_SoftVer->text(), "1.0.20130408");
}

TEST_F(Form, StoredVersionTextIsTheOneTheBuildSets) {
    // The window keeps its version text in its stored form; sarnovik-cli and the upgrade
    // page take theirs from the build. A change to one alone would split them.
    EXPECT_EQ(form->Edit_SoftVer->text(), QString::fromUtf8(SARNOVIK_VERSION_TEXT));
    EXPECT_EQ(TForm1::UpgradeUrlBase(), QString::fromUtf8(SARNOVIK_UPGRADE_URL_BASE));
}

TEST_F(Form, ButtonsAreNeverDefault) {
    for (QPushButton* b : {form->Button1, form->Button2, form->Button3, form->Button4}) {
        EXPECT_FALSE(b->autoDefault());
        EXPECT_FALSE(b->isDefault());
    }
}

// Qt reads a mnemonic from the letter after the ampersand, so a text ending in (&G) gives Alt+G.
// Button4 has no ampersand and yields an empty sequence.
TEST_F(Form, AcceleratorsOfTheButtons) {
    EXPECT_EQ(QKeySequence::mnemonic(form->Button1->text()), QKeySequence(Qt::ALT | Qt::Key_G));
    EXPECT_EQ(QKeySequence::mnemonic(form->Button2->text()), QKeySequence(Qt::ALT | Qt::Key_A));
    EXPECT_EQ(QKeySequence::mnemonic(form->Button3->text()), QKeySequence(Qt::ALT | Qt::Key_X));
    EXPECT_TRUE(QKeySequence::mnemonic(form->Button4->text()).isEmpty());
}

// Five Tabs lead from Button1 through the other controls and back to it, and one Backtab then goes
// to Button4, which shows that the ring closes in both directions.
TEST_F(Form, FocusStartsOnButton1AndTabGoesRound) {
    showActive();
    EXPECT_EQ(QApplication::focusWidget(), form->Button1);
    auto focused = [] { return QApplication::focusWidget(); };
    const QList<QWidget*> order{form->Button2, form->Button3, form->ComboBox_SeverTime, form->Button4, form->Button1};
    for (QWidget* expected : order) {
        QTest::keyClick(focused(), Qt::Key_Tab);
        QWidget* now = focused();
        // The focus may rest on a child of the expected control, such as the line edit inside the
        // server box, so a descendant counts as well.
        EXPECT_TRUE(now == expected || expected->isAncestorOf(now))
            << "expected " << expected->objectName().toStdString() << ", got "
            << (now ? now->objectName().toStdString() : "nothing");
    }
    QTest::keyClick(focused(), Qt::Key_Backtab);
    EXPECT_EQ(focused(), form->Button4);
}

// The real handlers run on each press, hence the loopback address. Button1Click staying at 3 after
// Return on Button4 shows that Enter does not fall through to another button.
TEST_F(Form, EnterAndSpacePressOnlyTheFocusedButton) {
    loopbackOnly();
    showActive();
    ASSERT_EQ(QApplication::focusWidget(), form->Button1);
    QTest::keyClick(form->Button1, Qt::Key_Return);
    QTest::keyClick(form->Button1, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(form->Button1, Qt::Key_Space);
    EXPECT_EQ(calls.count("Button1Click"), 3);

    form->Button4->setFocus();
    QTest::keyClick(form->Button4, Qt::Key_Return);
    EXPECT_EQ(calls.count("Button4Click"), 1);
    EXPECT_EQ(calls.count("Button1Click"), 3);

    // Emptied so that Escape can be checked against an empty list, and so that the later
    // comparison sees only the Return in the server box.
    calls.clear();
    QTest::keyClick(form->Button4, Qt::Key_Escape);
    EXPECT_TRUE(calls.isEmpty()) << calls.join(",").toStdString();
    // Enter in the server box runs get time (EnterInTheServerBoxRunsGetTime).
    form->ComboBox_SeverTime->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(calls, QStringList({"Button1Click"}));
    EXPECT_TRUE(form->isVisible());
}

TEST_F(Form, AltLettersFromAnywhere) {
    loopbackOnly();
    showActive();
    form->ComboBox_SeverTime->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_G, Qt::AltModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::AltModifier);
    // A shortcut may be delivered through the event loop, so the comparison is retried for a while
    // instead of made once.
    QTRY_COMPARE(calls, QStringList({"Button1Click", "Button2Click"}));
    form->ComboBox_SeverTime->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_X, Qt::AltModifier);
    QTRY_COMPARE(calls.count("Button3Click"), 1);
    EXPECT_FALSE(form->isVisible()) << "Alt+X closed the window from the server box";
}

// With a button focused, a letter works without Alt, with Shift too, and whichever button has the
// focus. G on Button1, Shift+A on Button1 and G on Button4 give the three expected entries in that
// order.
TEST_F(Form, LetterAloneWhileAButtonHasTheFocus) {
    loopbackOnly();
    showActive();
    QTest::keyClick(form->Button1, Qt::Key_G);
    QTest::keyClick(form->Button1, Qt::Key_A, Qt::ShiftModifier);
    form->Button4->setFocus();
    QTest::keyClick(form->Button4, Qt::Key_G);
    EXPECT_EQ(calls, QStringList({"Button1Click", "Button2Click", "Button1Click"}));
    QTest::keyClick(form->Button4, Qt::Key_Q);  // no button has Q
    EXPECT_EQ(calls.size(), 3);
    form->Button2->setFocus();
    QTest::keyClick(form->Button2, Qt::Key_X);
    EXPECT_EQ(calls.count("Button3Click"), 1);
    EXPECT_FALSE(form->isVisible());
}

// The counterpart of the test above: in the server box the same letters are text and must run no
// handler.
TEST_F(Form, LetterXIsTypedIntoTheServerBox) {
    showActive();
    QComboBox* c = form->ComboBox_SeverTime;
    c->setFocus();
    // The box keeps its cursor at the start of an address that was set by the program, so without
    // this step the letters would land in front of it.
    c->lineEdit()->end(false);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_X, Qt::NoModifier, 'x');
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_G, Qt::NoModifier, 'g');
    EXPECT_TRUE(calls.isEmpty()) << calls.join(",").toStdString();
    EXPECT_EQ(c->currentText(), "129.6.15.28xg");
    EXPECT_TRUE(form->isVisible());
}

TEST_F(Form, Button3ClosesLikeTheFrame) {
    showActive();
    QTest::mouseClick(form->Button3, Qt::LeftButton);
    EXPECT_EQ(calls, QStringList({"Button3Click"}));
    // Closing only hides the window; the fixture still owns it, so it can be asked about its state
    // afterwards.
    EXPECT_FALSE(form->isVisible());
}

TEST_F(Form, Button1And2AreBoundToTheirHandlers) {
    loopbackOnly();
    showActive();
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    QTest::mouseClick(form->Button2, Qt::LeftButton);
    EXPECT_EQ(calls, QStringList({"Button1Click", "Button2Click"}));
}

// The base already ends in /?qq=, so product and version are appended as they stand and become the
// query's value. Parsing the result back gives the path / and the query qq=Quorvelin1.0.20130408.
TEST_F(Form, UpgradeAddressIsBaseProductAndVersion) {
    QTest::mouseClick(form->Button4, Qt::LeftButton);
    EXPECT_TRUE(boxes.seen.empty()) << "an address the system opened needs no word";
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], TForm1::UpgradeUrlBase() + "Quorvelin1.0.20130408");
    const QUrl url(opened[0], QUrl::TolerantMode);
    EXPECT_EQ(url.scheme(), "http");
    EXPECT_EQ(url.path(), "/");
    EXPECT_EQ(url.query(), "qq=Quorvelin1.0.20130408");
    EXPECT_EQ(url.toString(QUrl::FullyEncoded), opened[0]) << "nothing is percent-encoded";
    EXPECT_TRUE(TForm1::UpgradeUrlBase().endsWith("/?qq="));
}

// Without a browser the address is shown in a box, to be copied and opened by hand.
TEST_F(Form, UpgradeWithoutABrowserShowsTheAddressInABox) {
    // The opener still records the address but reports that nothing was opened, which is why
    // opened has one entry although a box appears.
    opener.opens = false;
    // The probe looks at the box while it is open, and its answer is kept in whileOpen. Once the
    // click returns the box has been closed, so its flags could not be read then.
    boxes.SetProbe([](QMessageBox& box) {
        return (box.textInteractionFlags() & Qt::TextSelectableByMouse) ? QString("selectable") : QString("fixed");
    });
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QTest::mouseClick(form->Button4, Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, "未能打开浏览器，请手动访问升级页面：\n" + opened[0]);
    EXPECT_EQ(boxes.seen[0].caption, sarnovik::ApplicationTitle());
    EXPECT_EQ(boxes.seen[0].buttons, QStringList({"OK"}));
    EXPECT_EQ(boxes.seen[0].whileOpen, "selectable");
    EXPECT_EQ(opened[0], TForm1::UpgradeUrlBase() + "Quorvelin1.0.20130408");
}

// The version is read from the hidden edit at each press, while the caption was made during
// construction and keeps the old version.
TEST_F(Form, UpgradeAddressReadsTheVersionAtThePress) {
    form->Edit_SoftVer->setText("2.0.1");
    QTest::mouseClick(form->Button4, Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], TForm1::UpgradeUrlBase() + "Quorvelin2.0.1");
    EXPECT_EQ(form->windowTitle(), QString("Sarnovik[毫秒级]1.0.20130408")) << "set once";
}

TEST_F(Form, ChangedStoredVersionChangesCaptionAndAddress) {
    // The text is changed in the load hook, before FormCreate runs, so here the caption takes the
    // new version too, unlike in the test above.
    commandfakes::OnLoad storedVersion([](TForm1& f) { f.Edit_SoftVer->setText("3.1.20240101"); });
    TForm1 other;
    EXPECT_EQ(other.windowTitle(), QString("Sarnovik[毫秒级]3.1.20240101"));
    other.Button4Click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], TForm1::UpgradeUrlBase() + "Quorvelin3.1.20240101");
}

// Options are compared as a whole, so an extra flag fails the test just as a missing one does.
TEST_F(Form, StoredSkinSettings) {
    const skin::TSkinData* s = form->SkinData1;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->objectName(), "SkinData1");
    EXPECT_EQ(s->parent(), form.get());
    EXPECT_TRUE(s->Active());
    EXPECT_TRUE(s->SkinLoaded());
    EXPECT_EQ(s->DisableTag(), 99);
    EXPECT_EQ(s->SkinControls(), skin::DefaultSkinControls());
    EXPECT_EQ(s->Options(), skin::xoPreview | skin::xoToolbarBK | skin::xoCaptionButtonHint);
    EXPECT_EQ(s->SkinFormtype(), skin::TSkinFormType::sfMainform);
    EXPECT_EQ(s->Skin3rd().size(), 118);
}

TEST_F(Form, SkinDrawsFrameAndControls) {
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    EXPECT_TRUE(form->SkinData1->IsSkinned(form.get()));
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::FramelessWindowHint));
    for (QPushButton* b : {form->Button1, form->Button2, form->Button3, form->Button4})
        EXPECT_EQ(b->property("skinKind").toString(), "button");
    EXPECT_EQ(form->ComboBox_SeverTime->property("skinKind").toString(), "combo");
    EXPECT_EQ(form->Panel1->property("skinKind").toString(), "panel");
    EXPECT_EQ(form->StatusBar1->property("skinKind").toString(), "statusbar");
    // A label carries no skinKind; property() then returns an invalid QVariant, which tells "not
    // skinned" apart from an empty kind.
    EXPECT_FALSE(form->Label1->property("skinKind").isValid());
}

// Relative luminance as WCAG defines it: each sRGB channel is made linear, then weighted by how
// bright it looks. The weights add up to 1, so white gives 1 and black gives 0.
double luminance(const QColor& c) {
    auto ch = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * ch(c.redF()) + 0.7152 * ch(c.greenF()) + 0.0722 * ch(c.blueF());
}
double contrastWithWhite(const QColor& c) { return 1.05 / (luminance(c) + 0.05); }

TEST_F(Form, WhiteLabelsReadOnTheSkin) {
    const skin::TSkinDocument& d = form->SkinData1->Document();
    for (const char* name : {"window", "panel"}) {
        const QColor c(d.Color(QLatin1String(name)));
        // An invalid QColor has the RGB value of black and would pass the contrast check with 21,
        // so a name missing from the skin must be caught first.
        ASSERT_TRUE(c.isValid()) << name;
        EXPECT_GE(contrastWithWhite(c), 7.0) << name << " " << c.name().toStdString();
    }
}

TEST_F(Form, WhiteLabelsReadWithoutTheSkin) {
    form->SkinData1->SetActive(false);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    EXPECT_FALSE(form->windowFlags().testFlag(Qt::FramelessWindowHint));
    const QColor back = form->centralWidget()->palette().color(QPalette::Window);
    // The palette colour is painted behind the labels only if the widget fills its own background;
    // without that, the contrast below would be measured on a colour nobody sees.
    EXPECT_TRUE(form->centralWidget()->autoFillBackground());
    EXPECT_GE(contrastWithWhite(back), 7.0) << back.name().toStdString();
}

TEST_F(Form, CentredOnTheDesktopAtFirstShow) {
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    const QRect desktop = form->screen()->virtualGeometry();
    // The expected place is computed from the outer size, frame included, on the area that spans
    // all monitors, so the test holds on any screen.
    EXPECT_EQ(form->frameGeometry().topLeft(), sarnovik::DesktopCenterPosition(desktop, form->frameGeometry().size()));
    EXPECT_NE(form->pos(), QPoint(342, 338));
}

TEST_F(Form, OwnsTheTimeClient) {
    TForm1 fresh;  // the fixture's window points its client elsewhere
    ASSERT_NE(fresh.IdTime1, nullptr);
    EXPECT_EQ(fresh.IdTime1->BaseDate(), 2.0);
    EXPECT_EQ(fresh.IdTime1->Port(), 37);
    EXPECT_EQ(fresh.IdTime1->Timeout(), 2500);
    // The server box already shows an address at this point, but the client gets no host from it
    // merely by the window being built.
    EXPECT_TRUE(fresh.IdTime1->Host().empty());
}

// ---- the centring rule alone ---------------------------------------------

struct CenterRow {
    // The desktop may start at negative coordinates, and outer is the window's size with its
    // frame.
    QRect desktop;
    QSize outer;
    QPoint expected;
};

// Each axis is the desktop's origin plus half its size, less half the window's. Row one: 512 - 187
// = 325 and 384 - 88 = 296. Row four: -1280 + 1600 - 187 = 133. A window larger than the desktop
// would start before the origin, as 150 - 187 = -37 does, and is held at the origin so that its
// top left corner stays reachable.
TEST(DesktopCenter, Table) {
    const CenterRow rows[] = {
        {{0, 0, 1024, 768}, {374, 176}, {325, 296}},
        {{0, 0, 1920, 1080}, {370, 182}, {775, 449}},
        {{0, 0, 1025, 769}, {371, 183}, {327, 293}},       // each half rounded down on its own
        {{-1280, 0, 3200, 1080}, {374, 176}, {133, 452}},  // monitor left of the primary
        {{-1920, -200, 1920, 1280}, {374, 176}, {-1147, 352}},
        {{0, 0, 300, 120}, {374, 176}, {0, 0}},                // larger than the desktop
        {{-1280, -100, 200, 100}, {374, 176}, {-1280, -100}},  // larger, negative origin
        {{100, 50, 800, 600}, {800, 600}, {100, 50}},          // exactly the desktop's size
    };
    for (const CenterRow& r : rows)
        EXPECT_EQ(sarnovik::DesktopCenterPosition(r.desktop, r.outer), r.expected)
            << r.desktop.x() << "," << r.desktop.y() << " " << r.desktop.width() << "x" << r.desktop.height() << " / "
            << r.outer.width() << "x" << r.outer.height();
}

}  // namespace
