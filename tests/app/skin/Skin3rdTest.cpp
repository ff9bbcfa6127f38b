/*
 * Checks the list of class=kind lines that tells the skin engine how to draw third-party classes.
 * MatchSkin3rd turns a class name into a lower-case kind, and ControlForKindName turns a kind into
 * a control flag; the tests cover both steps and the built-in list they work on. The last test
 * pins the default set of controls and options.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "app/skin/TSkinData.h"

using namespace skin;

TEST(Skin3rd, DefaultListHasItsSizeAndExamples) {
    const QStringList list = DefaultSkin3rd();
    EXPECT_EQ(list.size(), 118);
    for (const char* line : {"TCategoryButtons=scrollbar", "TComboboxex=combobox", "TDBCtrlGrid=scrollbar",
                             "TControlBar=Panel", "TDBLookupCombobox=Combobox"})
        EXPECT_TRUE(list.contains(QLatin1String(line))) << line;
}

TEST(Skin3rd, DefaultListHasExactlyThreeDoubledLines) {
    QSet<QString> seen;
    QStringList doubled;
    // Each repeat after the first is counted, so a line present three times would add two. Whole
    // lines are compared, case included.
    for (const QString& l : DefaultSkin3rd()) {
        if (seen.contains(l)) doubled << l;
        seen.insert(l);
    }
    EXPECT_EQ(doubled.size(), 3) << doubled.join(", ").toStdString();
}

TEST(Skin3rd, DefaultListUsesOnlyKnownKinds) {
    const QStringList kinds{"combobox",    "edit",   "panel",      "scrollbar",   "radiogroup", "checkbox",
                            "speedbutton", "bitbtn", "checkgroup", "radiobutton", "groupbox",   "pngspeedbutton",
                            "pngbitbtn",   "button", "menubtn",    "nil"};
    for (const QString& l : DefaultSkin3rd()) {
        // Takes what follows the first equals sign, in lower case because the list mixes
        // spellings: TControlBar=Panel gives panel.
        const QString kind = l.section(u'=', 1).toLower();
        EXPECT_TRUE(kinds.contains(kind)) << l.toStdString();
        if (kind != "nil") {
            EXPECT_TRUE(ControlForKindName(kind).has_value()) << l.toStdString();
        }
    }
}

TEST(Skin3rd, NamesNoControlOfTheWindow) {
    const QStringList list = DefaultSkin3rd();
    for (const char* cls : {"TButton", "TLabel", "TComboBox", "TPanel", "TStatusBar", "TEdit", "TForm1", "QPushButton",
                            "QLabel", "QComboBox", "QFrame", "QStatusBar", "QLineEdit", "QMainWindow"})
        EXPECT_FALSE(MatchSkin3rd(list, QString::fromLatin1(cls)).has_value()) << cls;
}

TEST(Skin3rd, MatchIgnoresCase) {
    const QStringList list = DefaultSkin3rd();
    EXPECT_EQ(MatchSkin3rd(list, u"TComboboxex"), QString("combobox"));
    EXPECT_EQ(MatchSkin3rd(list, u"tcomboboxex"), QString("combobox"));
    EXPECT_EQ(MatchSkin3rd(list, u"TCOMBOBOXEX"), QString("combobox"));
    EXPECT_EQ(MatchSkin3rd(list, u"tcontrolbar"), QString("panel"));  // kind comes back lower-case
    EXPECT_EQ(MatchSkin3rd(list, u"TDBLookupComboBox"), QString("combobox"));
}

// Names that differ only in case are the same class, so the second TFoo and TBar lines are never
// used. A nil line ends the search like any other match.
TEST(Skin3rd, FirstMatchWins) {
    const QStringList list{"TFoo=edit", "tfoo=panel", "TBar=nil", "TBAR=button"};
    EXPECT_EQ(MatchSkin3rd(list, u"TFoo"), QString("edit"));
    EXPECT_EQ(MatchSkin3rd(list, u"tbar"), QString("nil"));
}

// A class listed as nil still matches and gives the text nil, while an unlisted class gives no
// value at all. It is the step from kind to control that yields nothing for nil.
TEST(Skin3rd, NilLeavesAClassAlone) {
    EXPECT_EQ(MatchSkin3rd(DefaultSkin3rd(), u"TWebBrowser"), QString("nil"));
    EXPECT_FALSE(ControlForKindName(u"nil").has_value());
}

// A line without an equals sign is passed over, and an empty class name matches nothing, not even
// the line =edit. Spaces around the name and the kind are trimmed.
TEST(Skin3rd, UnknownClassesAndOddLines) {
    const QStringList list{"no equals sign", "=edit", "  TSpaced  =  Edit  ", "TPrefix=edit"};
    EXPECT_FALSE(MatchSkin3rd(list, u"TNothing").has_value());
    EXPECT_FALSE(MatchSkin3rd(list, u"no equals sign").has_value());
    EXPECT_FALSE(MatchSkin3rd(list, u"").has_value());
    EXPECT_EQ(MatchSkin3rd(list, u"tspaced"), QString("edit"));
    EXPECT_FALSE(MatchSkin3rd(list, u"TPrefixLonger").has_value()) << "whole names only";
    EXPECT_FALSE(MatchSkin3rd(list, u"TPre").has_value());
}

// Several kinds share one control: both group kinds give xcGroupBox, and the png kinds give the
// flags of the plain buttons.
TEST(Skin3rd, KindNamesMapOntoControls) {
    EXPECT_EQ(ControlForKindName(u"Combobox"), xcCombo);
    EXPECT_EQ(ControlForKindName(u"radiogroup"), xcGroupBox);
    EXPECT_EQ(ControlForKindName(u"checkgroup"), xcGroupBox);
    EXPECT_EQ(ControlForKindName(u"pngspeedbutton"), xcSpeedButton);
    EXPECT_EQ(ControlForKindName(u"pngbitbtn"), xcBitBtn);
    EXPECT_EQ(ControlForKindName(u"menubtn"), xcButton);
    EXPECT_FALSE(ControlForKindName(u"listbox").has_value());
}

TEST(SkinDefaults, ControlsAreAllButMenuItemAndFastReport) {
    const TSkinControls c = DefaultSkinControls();
    for (TSkinControl k : {xcMainMenu, xcPopupMenu, xcToolbar,   xcControlbar, xcCombo,    xcCheckBox,    xcRadioButton,
                           xcProgress, xcScrollbar, xcEdit,      xcButton,     xcBitBtn,   xcSpeedButton, xcSpin,
                           xcPanel,    xcGroupBox,  xcStatusBar, xcTab,        xcTrackBar, xcSystemMenu})
        EXPECT_TRUE(c.testFlag(k)) << k;
    EXPECT_FALSE(c.testFlag(xcMenuItem));
    EXPECT_FALSE(c.testFlag(xcFastReport));
    EXPECT_EQ(DefaultSkinOptions(), xoPreview | xoToolbarBK | xoCaptionButtonHint);
}
