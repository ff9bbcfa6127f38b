#include "app/ServerMemory.h"

#include <QFile>
#include <QSettings>

namespace sarnovik {
namespace {

const QString kServerAddressKey = QStringLiteral("ServerAddress");
const QString kNtsCaFileKey = QStringLiteral("NtsCaFile");
const QString kLanguageKey = QStringLiteral("Language");
const QString kExtraServersKey = QStringLiteral("ExtraServers");

QSettings UserSettings() {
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
    if (settings.value(kServerAddressKey).toString() != address) settings.setValue(kServerAddressKey, address);
}

QString NtsCaFileSetting() { return UserSettings().value(kNtsCaFileKey).toString(); }

QString LanguageSetting() { return UserSettings().value(kLanguageKey).toString(); }

void SetLanguageSetting(const QString& language) { Store(kLanguageKey, language, language.isEmpty()); }

void SetNtsCaFileSetting(const QString& path) { Store(kNtsCaFileKey, path, path.isEmpty()); }

bool TrustFileReadable(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    // A trust file is small; a larger one is read as far as its first certificate may lie.
    return file.read(1 << 20).contains("-----BEGIN CERTIFICATE-----");
}

QStringList ExtraServersSetting() {
    QStringList servers;
    for (const QString& s : UserSettings().value(kExtraServersKey).toStringList())
        if (!s.trimmed().isEmpty()) servers << s.trimmed();
    return servers;
}

void SetExtraServersSetting(const QStringList& addresses) {
    QStringList servers;
    for (const QString& s : addresses)
        if (!s.trimmed().isEmpty()) servers << s.trimmed();
    Store(kExtraServersKey, servers, servers.isEmpty());
}

}  // namespace sarnovik
