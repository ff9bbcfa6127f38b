#pragma once
// Qt's own texts in the user's language: the standard buttons of a message box ("OK" is
// "确定" under zh_CN), the context menu of a text box. They come from Qt's catalogue
// "qtbase"; the program's own texts are written in its code and never pass through it.

#include <QLocale>
#include <QTranslator>

#include <memory>

namespace sarnovik {

// Where the catalogues compiled into the program sit (a build with a static Qt, such as
// the Windows release, has no Qt folder beside it to read them from).
inline constexpr char kEmbeddedQtTranslations[] = ":/qt/translations";

// Qt's catalogue for `locale`'s languages, looked up first among the compiled-in
// catalogues and then in Qt's own translations folder (Debian: qt6-translations-l10n).
// Null when neither has one: the C locale, or a language Qt has no translation for, in
// which case Qt's English texts stay.
std::unique_ptr<QTranslator> LoadQtTranslations(const QLocale& locale);

}  // namespace sarnovik
