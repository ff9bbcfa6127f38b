/*
 * Reads and writes the user's kept settings. Each call opens its own QSettings, so nothing is
 * cached here between calls. The setters built on Store remove the key for an empty value, which
 * the readers then see as unset. NtsCaFileSetting and NtsCaFile read the same key in two ways: the
 * first gives text to show and edit, the second decides whether the value can be used.
 */
#include "app/ServerMemory.h"

#include <QSettings>

#include <algorithm>
#include <string>

#include "core/base/rtl/RegularFile.h"

namespace sarnovik {
namespace {

// These names are what is stored for the user; renaming one would lose the values kept under the
// old name.
const QString kServerAddressKey = QStringLiteral("ServerAddress");
const QString kNtsCaFileKey = QStringLiteral("NtsCaFile");
const QString kLanguageKey = QStringLiteral("Language");
const QString kExtraServersKey = QStringLiteral("ExtraServers");
// The longest trust file the key exchange reads (nts::kMaxTrustFileBytes).
constexpr std::size_t kTrustFileMaxBytes = 4 * 1024 * 1024;

QSettings UserSettings() {
    // QSettings cannot be copied, so the object has to be built directly in the return statement.
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Sarnovik"),
                     QStringLiteral("Sarnovik"));
}

// Sets a key, or takes it away when the value is empty.
void Store(const QString& key, const QVariant& value, bool empty) {
    QSettings settings = UserSettings();
    if (empty) {
        settings.remove(key);
    } else {
        settings.setValue(key, value);
    }
}

}  // namespace

QString RememberedServerAddress() { return UserSettings().value(kServerAddressKey).toString(); }

void RememberServerAddress(const QString& address) {
    QSettings settings = UserSettings();
    // Written only when it differs, so asking the same server again stores nothing.
    if (settings.value(kServerAddressKey).toString() != address) settings.setValue(kServerAddressKey, address);
}

QString NtsCaFileSetting() {
    const QVariant value = UserSettings().value(kNtsCaFileKey);
    // A list of two has no conversion to a single string: toString would give an empty text and
    // hide the value from the user.
    if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

NtsCaFileValue NtsCaFile() {
    const QSettings settings = UserSettings();
    // A missing key gives the default, usable with an empty path; a key that is present but blank
    // ends as not usable below.
    if (!settings.contains(kNtsCaFileKey)) return {};
    const QVariant value = settings.value(kNtsCaFileKey);
    if (value.typeId() != QMetaType::QString) return {false, {}};
    const QString path = value.toString().trimmed();
    // Format characters, such as a zero-width space (U+200B), are refused as well, since nobody
    // could see them in the path.
    const bool plain = !path.isEmpty() && std::none_of(path.begin(), path.end(), [](QChar c) {
        return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format;
    });
    return {plain, plain ? path : QString()};
}

QString LanguageSetting() { return UserSettings().value(kLanguageKey).toString(); }

void SetLanguageSetting(const QString& language) { Store(kLanguageKey, language, language.isEmpty()); }

void SetNtsCaFileSetting(const QString& path) { Store(kNtsCaFileKey, path, path.isEmpty()); }

bool TrustFileReadable(const QString& path) {
    const rtl::RegularFileRead file = rtl::ReadRegularFile(path.toStdString(), kTrustFileMaxBytes);
    // Only the opening PEM line is looked for; true says nothing about the certificate that
    // follows it.
    return file.ok && file.content.find("-----BEGIN CERTIFICATE-----") != std::string::npos;
}

QStringList ExtraServersSetting() {
    QStringList servers;
    // A value stored as a single string converts to a list of one.
    for (const QString& s : UserSettings().value(kExtraServersKey).toStringList())
        if (!s.trimmed().isEmpty()) servers << s.trimmed();
    return servers;
}

void SetExtraServersSetting(const QStringList& addresses) {
    QStringList servers;
    for (const QString& s : addresses)
        if (!s.trimmed().isEmpty()) servers << s.trimmed();
    // Blank entries are gone by now, so a list of nothing but blanks removes the key too.
    Store(kExtraServersKey, servers, servers.isEmpty());
}

}  // namespace sarnovik
