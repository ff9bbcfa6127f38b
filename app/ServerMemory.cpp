#include "app/ServerMemory.h"

#include <QSettings>

namespace sarnovik {
namespace {

const QString kServerAddressKey = QStringLiteral("ServerAddress");
const QString kNtsCaFileKey = QStringLiteral("NtsCaFile");
const QString kLanguageKey = QStringLiteral("Language");

QSettings UserSettings() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Sarnovik"),
                     QStringLiteral("Sarnovik"));
}

}  // namespace

QString RememberedServerAddress() { return UserSettings().value(kServerAddressKey).toString(); }

void RememberServerAddress(const QString& address) {
    QSettings settings = UserSettings();
    if (settings.value(kServerAddressKey).toString() != address) settings.setValue(kServerAddressKey, address);
}

QString NtsCaFileSetting() { return UserSettings().value(kNtsCaFileKey).toString(); }

QString LanguageSetting() { return UserSettings().value(kLanguageKey).toString(); }

void SetLanguageSetting(const QString& language) {
    QSettings settings = UserSettings();
    if (language.isEmpty()) {
        settings.remove(kLanguageKey);
    } else {
        settings.setValue(kLanguageKey, language);
    }
}

}  // namespace sarnovik
