// The window in the user's language: its texts are written in Chinese and read as written
// under a Chinese locale; every other locale takes the English catalogue compiled into the
// program, which must hold an English text for each text the sources ask for; the Language
// setting decides before the locale.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QXmlStreamReader>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "CommandFakes.h"
#include "app/Application.h"
#include "app/QtTranslations.h"
#include "app/Unit1.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/ScriptedTimeServer.h"

namespace {

// One text of the sources as lupdate found it, with what the kept catalogue says for it.
struct AskedText {
    QString context;
    QString source;
    QString translation;
    bool unfinished = false;
};

std::vector<AskedText> AskedTexts() {
    QFile file(QStringLiteral(":/asked/sarnovik_en_asked.ts"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "lupdate's catalogue is not among the test's resources";
    std::vector<AskedText> texts;
    QXmlStreamReader xml(&file);
    QString context;
    AskedText text;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        const auto name = xml.name();
        if (name == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (name == QLatin1String("message")) {
            text = AskedText{context, {}, {}, false};
        } else if (name == QLatin1String("source")) {
            text.source = xml.readElementText();
        } else if (name == QLatin1String("translation")) {
            text.unfinished = !xml.attributes().value(QLatin1String("type")).isEmpty();
            text.translation = xml.readElementText();
            texts.push_back(text);
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return texts;
}

bool HasChinese(const QString& text) {
    for (const QChar c : text)
        if (c.script() == QChar::Script_Han) return true;
    return false;
}

// Every text of the window that a user reads: caption, buttons and their tips, labels and
// the status line, the server box's list, the title bar's menu.
QStringList WindowTexts(const TForm1& form) {
    QStringList texts{form.windowTitle()};
    for (const QAbstractButton* b : form.findChildren<QAbstractButton*>()) texts << b->text() << b->toolTip();
    for (const QLabel* l : form.findChildren<QLabel*>()) texts << l->text();
    for (int i = 0; i < form.ComboBox_SeverTime->count(); ++i) texts << form.ComboBox_SeverTime->itemText(i);
    for (const QMenu* m : form.findChildren<QMenu*>())
        for (const QAction* a : m->actions()) texts << a->text();
    for (const QAction* a : form.actions()) texts << a->text();
    texts.removeAll(QString());
    return texts;
}

// Each text the sources ask for has an English text, and the program's catalogue gives it.
TEST(Translations, EveryTextOfTheWindowHasItsEnglish) {
    TestApp();
    const std::unique_ptr<QTranslator> english = sarnovik::LoadProgramTranslations(QLocale(QStringLiteral("en")));
    ASSERT_NE(english, nullptr) << "no English catalogue among the program's resources";
    const std::vector<AskedText> asked = AskedTexts();
    EXPECT_GE(asked.size(), 60u) << "lupdate found too few texts: did it read the sources?";
    for (const AskedText& t : asked) {
        const std::string where = (t.context + QStringLiteral(" | ") + t.source).toStdString();
        EXPECT_FALSE(t.unfinished) << "no English yet: " << where;
        EXPECT_FALSE(t.translation.isEmpty()) << where;
        EXPECT_FALSE(HasChinese(t.translation)) << where;
        EXPECT_EQ(english->translate(t.context.toUtf8().constData(), t.source.toUtf8().constData()), t.translation)
            << "the compiled catalogue is not the kept one: " << where;
    }
}

class LanguageWindow : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        commandfakes::ForgetServerAddress();
    }
    // A window made while the language of `locale` is installed, shown so that the skin's
    // title bar is there too.
    std::unique_ptr<TForm1> Open() {
        auto form = std::make_unique<TForm1>();
        commandfakes::HearHandlers(*form);
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        return form;
    }
    QApplication& app = TestApp();
};

// Under English no Chinese character is left on the window: every text went through the
// catalogue.
TEST_F(LanguageWindow, EnglishLeavesNoChineseOnTheWindow) {
    const sarnovik::InstalledLanguage english(QLocale(QStringLiteral("en_US")));
    ASSERT_FALSE(english.Chinese());
    const std::unique_ptr<TForm1> form = Open();
    const QStringList texts = WindowTexts(*form);
    for (const QString& t : texts) EXPECT_FALSE(HasChinese(t)) << t.toStdString();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Sarnovik[ms]1.0.20130408"));
    EXPECT_EQ(form->Button1->text(), QStringLiteral("&Get time"));
    EXPECT_EQ(form->Label1->text(), QStringLiteral("System time: "));
    EXPECT_EQ(form->StatusPanel(0)->text(), QStringLiteral("Portable, no installer, no ads, no plug-ins"));
    EXPECT_EQ(sarnovik::ApplicationTitle(), QStringLiteral("Sarnovik[ms]"));
    EXPECT_EQ(sarnovik::ProgramName(), QStringLiteral("Sarnovik[毫秒级]")) << "window lists know one name";
}

// Under Chinese the window's texts are the texts as written, byte for byte.
TEST_F(LanguageWindow, ChineseIsTheTextsAsWritten) {
    QStringList written;
    {
        const std::unique_ptr<TForm1> form = Open();
        written = WindowTexts(*form);
    }
    const sarnovik::InstalledLanguage chinese(QLocale(QStringLiteral("zh_CN")));
    ASSERT_TRUE(chinese.Chinese());
    const std::unique_ptr<TForm1> form = Open();
    EXPECT_EQ(WindowTexts(*form), written);
    EXPECT_EQ(form->Button1->text(), QStringLiteral("获取时间(&G)"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Sarnovik[毫秒级]1.0.20130408"));
}

// The busy box speaks the window's language, Qt's button included.
TEST_F(LanguageWindow, TheBusyBoxInEnglish) {
    const sarnovik::InstalledLanguage english(QLocale(QStringLiteral("en")));
    timeserver::ScriptedTimeServer server{timeserver::Script().StaySilent()};
    const std::unique_ptr<TForm1> form = Open();
    form->ComboBox_SeverTime->setCurrentText(QStringLiteral("127.0.0.1"));
    form->IdTime1->SetPort(server.Port());
    form->IdTime1->SetTimeout(200);
    commandfakes::ModalBoxCloser boxes;
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    commandfakes::WaitForCommands(*form);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, QStringLiteral("The time server is busy!"));
    EXPECT_EQ(boxes.seen[0].caption, QStringLiteral("Sarnovik[ms]"));
    EXPECT_EQ(boxes.seen[0].buttons, QStringList{QStringLiteral("OK")});
    EXPECT_EQ(form->StatusPanel(0)->text(), QStringLiteral("No network time: The server did not answer"));
}

struct LanguageCase {
    const char* name;
    const char* userLocale;
    const char* setting;
    bool chinese;
};

void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.name; }

class Language : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(Language, IsTheSettingsOrElseTheLocales) {
    const LanguageCase& c = GetParam();
    const QLocale ui = sarnovik::UiLocale(QLocale(QString::fromLatin1(c.userLocale)), QString::fromLatin1(c.setting));
    EXPECT_EQ(sarnovik::SpeaksChinese(ui), c.chinese);
    EXPECT_EQ(sarnovik::LoadProgramTranslations(ui) == nullptr, c.chinese) << "English needs its catalogue";
}

INSTANTIATE_TEST_SUITE_P(Choices, Language,
                         ::testing::Values(LanguageCase{"ChineseLocale", "zh_CN", "", true},
                                           LanguageCase{"TraditionalChineseLocale", "zh_TW", "", true},
                                           LanguageCase{"CLocale", "C", "", false},
                                           LanguageCase{"EnglishLocale", "en_US", "", false},
                                           LanguageCase{"GermanLocale", "de_DE", "", false},
                                           LanguageCase{"EnglishSetOverChinese", "zh_CN", "en", false},
                                           LanguageCase{"ChineseSetOverC", "C", "zh_CN", true},
                                           LanguageCase{"UnknownSettingFollowsTheLocale", "zh_CN", "fr", true}),
                         [](const ::testing::TestParamInfo<LanguageCase>& i) { return std::string(i.param.name); });

}  // namespace
