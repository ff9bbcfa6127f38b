#pragma once
// The languages the window speaks. The program's own texts are written in Chinese, as the
// window has always shown them: a Chinese locale reads them as written, and every other
// locale takes the English catalogue compiled into the program (app/translations). Qt's own
// texts (the standard buttons of a message box, "OK" or "确定"; the context menu of a text
// box) come from Qt's catalogue "qtbase" in the same language, so that one window speaks one
// language. The Language setting, when set, decides instead of the user's locale.

#include <QLocale>
#include <QString>
#include <QTranslator>

#include <memory>

namespace sarnovik {

// Where the catalogues compiled into the program sit: Qt's own (a build with a static Qt,
// such as the Windows release, has no Qt folder beside it to read them from), and ours.
inline constexpr char kEmbeddedQtTranslations[] = ":/qt/translations";
inline constexpr char kProgramTranslations[] = ":/sarnovik/translations";

// The Language setting's values: the user's locale (empty), Chinese, English.
inline constexpr char kLanguageChinese[] = "zh_CN";
inline constexpr char kLanguageEnglish[] = "en";

// The locale whose language the window speaks: `languageSetting`'s when it names one of
// ours, else the user's.
QLocale UiLocale(const QLocale& userLocale, const QString& languageSetting);

// True when the program's texts are read as written (any Chinese locale).
bool SpeaksChinese(const QLocale& locale);

// Qt's catalogue for `locale`'s languages, looked up first among the compiled-in
// catalogues and then in Qt's own translations folder (Debian: qt6-translations-l10n).
// Null when neither has one: the C locale, or a language Qt has no translation for, in
// which case Qt's English texts stay.
std::unique_ptr<QTranslator> LoadQtTranslations(const QLocale& locale);

// The program's own catalogue for `locale`: null for Chinese (the texts as written), the
// English one for any other locale.
std::unique_ptr<QTranslator> LoadProgramTranslations(const QLocale& locale);

// Both catalogues of the language `uiLocale` speaks, installed on the application for as
// long as this lives: for Chinese, Qt's catalogue of that locale (zh_TW: 確定); for any
// other, ours in English and Qt's own English.
class InstalledLanguage {
public:
    explicit InstalledLanguage(const QLocale& uiLocale);
    InstalledLanguage(const InstalledLanguage&) = delete;
    InstalledLanguage& operator=(const InstalledLanguage&) = delete;
    bool Chinese() const { return chinese_; }

private:
    bool chinese_;
    std::unique_ptr<QTranslator> qt_;  // each destructor takes its catalogue off the application
    std::unique_ptr<QTranslator> program_;
};

}  // namespace sarnovik
