/*
 * Picks the window's language and loads the catalogues for it. InstalledLanguage loads Qt's
 * catalogue only for Chinese and the program's only for other locales, then installs what was
 * found, so the application object must exist before it is built.
 */
#include "app/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QString>

namespace sarnovik {

QLocale UiLocale(const QLocale& userLocale, const QString& languageSetting) {
    // The match is exact: any other text, such as "zh", falls through to the user's locale.
    if (languageSetting == QLatin1String(kLanguageChinese) || languageSetting == QLatin1String(kLanguageEnglish))
        return QLocale(languageSetting);
    return userLocale;
}

bool SpeaksChinese(const QLocale& locale) { return locale.language() == QLocale::Chinese; }

std::unique_ptr<QTranslator> LoadQtTranslations(const QLocale& locale) {
    const QString folders[] = {QString::fromLatin1(kEmbeddedQtTranslations),
                               QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    auto translator = std::make_unique<QTranslator>();
    // The compiled-in folder comes first, so its catalogue wins over one installed with Qt.
    for (const QString& folder : folders) {
        // Tries each of the locale's UI languages in turn: zh-Hans-CN, zh-CN, zh-Hans, zh.
        if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) return translator;
    }
    return nullptr;
}

std::unique_ptr<QTranslator> LoadProgramTranslations(const QLocale& locale) {
    if (SpeaksChinese(locale)) return nullptr;
    auto translator = std::make_unique<QTranslator>();
    if (translator->load(QStringLiteral("sarnovik_en"), QString::fromLatin1(kProgramTranslations))) return translator;
    return nullptr;
}

InstalledLanguage::InstalledLanguage(const QLocale& uiLocale) : chinese_(SpeaksChinese(uiLocale)) {
    if (chinese_) qt_ = LoadQtTranslations(uiLocale);
    program_ = LoadProgramTranslations(uiLocale);
    // The application keeps a bare pointer to the translator, so the member must own it for as
    // long as it is installed.
    if (qt_) QCoreApplication::installTranslator(qt_.get());
    if (program_) QCoreApplication::installTranslator(program_.get());
}

}  // namespace sarnovik
