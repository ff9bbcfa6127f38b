#include "app/QtTranslations.h"

#include <QLibraryInfo>
#include <QString>

namespace sarnovik {

std::unique_ptr<QTranslator> LoadQtTranslations(const QLocale& locale) {
    const QString folders[] = {QString::fromLatin1(kEmbeddedQtTranslations),
                               QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    auto translator = std::make_unique<QTranslator>();
    for (const QString& folder : folders) {
        // Tries each of the locale's UI languages in turn: zh-Hans-CN, zh-CN, zh-Hans, zh.
        if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) return translator;
    }
    return nullptr;
}

}  // namespace sarnovik
