// Qt's own texts in the user's language: the window's busy box has the button Qt names
// ("确定" under a Chinese locale, "OK" under C or English), and every text the program
// writes itself stays as it is written.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPushButton>
#include <QAction>
#include <QFile>
#include <QComboBox>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QTest>
#include <QWidget>

#include <memory>
#include <ostream>
#include <string>

#include "CommandFakes.h"
#include "app/QtTranslations.h"
#include "app/Unit1.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/ScriptedTimeServer.h"

namespace {

// Qt's catalogue for `locale`, installed on the application for as long as this lives.
class InstalledQtTexts {
public:
    explicit InstalledQtTexts(const QLocale& locale) : translator_(sarnovik::LoadQtTranslations(locale)) {
        if (translator_) QCoreApplication::installTranslator(translator_.get());
    }
    bool Loaded() const { return translator_ != nullptr; }

private:
    std::unique_ptr<QTranslator> translator_;  // its destructor takes it off the application
};

// Every text of the window that a user reads: caption, buttons, labels, the server box's
// list, the title bar's menu.
QStringList WindowTexts(const TForm1& form) {
    QStringList texts{form.windowTitle()};
    for (const QAbstractButton* b : form.findChildren<QAbstractButton*>()) texts << b->text() << b->toolTip();
    for (const QLabel* l : form.findChildren<QLabel*>()) texts << l->text();
    for (int i = 0; i < form.ComboBox_SeverTime->count(); ++i) texts << form.ComboBox_SeverTime->itemText(i);
    for (const QMenu* m : form.findChildren<QMenu*>())
        for (const QAction* a : m->actions()) texts << a->text();
    return texts;
}

struct Case {
    const char* locale;
    const char* okButton;
    bool catalogue;  // Qt has a translation for the language
};

// The case's name in the test's listing, rather than its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.locale; }

class QtTexts : public ::testing::TestWithParam<Case> {};

TEST_P(QtTexts, TheBusyBoxButtonIsQtsTextInTheUsersLanguage) {
    TestApp();
    const InstalledQtTexts qtTexts{QLocale(QString::fromLatin1(GetParam().locale))};
    EXPECT_EQ(qtTexts.Loaded(), GetParam().catalogue);

    timeserver::ScriptedTimeServer server{timeserver::Script().StaySilent()};  // a busy server
    TForm1 form;
    commandfakes::HearHandlers(form);
    form.ComboBox_SeverTime->setCurrentText(QStringLiteral("127.0.0.1"));
    form.IdTime1->SetPort(server.Port());
    form.IdTime1->SetTimeout(200);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    commandfakes::ModalBoxCloser boxes;
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    commandfakes::WaitForCommands(form);

    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].buttons, QStringList{QString::fromUtf8(GetParam().okButton)});
    EXPECT_EQ(boxes.seen[0].text, QStringLiteral("时间服务器繁忙！"));
    EXPECT_EQ(boxes.seen[0].caption, QStringLiteral("Sarnovik[毫秒级]"));
}

INSTANTIATE_TEST_SUITE_P(Locales, QtTexts,
                         ::testing::Values(Case{"zh_CN", "确定", true}, Case{"zh_TW", "確定", true},
                                           Case{"de_DE", "OK", true}, Case{"C", "OK", false},
                                           Case{"en_US", "OK", true}),
                         [](const auto& info) { return std::string(info.param.locale); });

// A build with a static Qt (the Windows release) carries Qt's catalogues itself, since no
// Qt folder is beside it; the loader finds them there first.
TEST(QtTextsCompiledIn, TheCataloguesAreAmongTheProgramsResources) {
    if (!SARNOVIK_QT_TRANSLATIONS_EMBEDDED) GTEST_SKIP() << "this build reads Qt's own translations folder";
    const QString folder = QString::fromLatin1(sarnovik::kEmbeddedQtTranslations);
    for (const char* language : {"zh_CN", "zh_TW", "de"})
        EXPECT_TRUE(
            QFile::exists(folder + QStringLiteral("/qtbase_") + QLatin1String(language) + QStringLiteral(".qm")))
            << language;
}

TEST(QtTextsLeaveOurs, TheWindowsOwnTextsAreTheSameUnderAChineseCatalogue) {
    TestApp();
    QStringList plain;
    {
        TForm1 form;
        plain = WindowTexts(form);
    }
    const InstalledQtTexts qtTexts{QLocale(QStringLiteral("zh_CN"))};
    ASSERT_TRUE(qtTexts.Loaded());
    TForm1 form;
    EXPECT_EQ(WindowTexts(form), plain);
    EXPECT_TRUE(plain.contains(QStringLiteral("获取时间(&G)")) || plain.contains(QStringLiteral("获取时间(G)")))
        << plain.join(QLatin1Char('|')).toStdString();
}

}  // namespace
