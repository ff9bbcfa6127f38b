#pragma once
// The server address last used, kept between runs, and the window's settings (设置…), in
// the user's own settings through QSettings: on Linux $XDG_CONFIG_HOME/Sarnovik/Sarnovik.conf
// (~/.config by default), on Windows HKEY_CURRENT_USER\Software\Sarnovik\Sarnovik. Nothing is
// written beside the program.

#include <QString>
#include <QStringList>

namespace sarnovik {

// Empty when none was kept.
QString RememberedServerAddress();
void RememberServerAddress(const QString& address);

// NtsCaFile: a PEM file with the authorities that the key exchange of an nts:// server may
// be certified by, in place of the system's (for a server of one's own); empty when unset.
QString NtsCaFileSetting();
void SetNtsCaFileSetting(const QString& path);
// Whether the key exchange can take the file's authorities: it opens and holds a PEM
// certificate.
bool TrustFileReadable(const QString& path);

// ExtraServers: the servers that a sync asks beside the server box's, one address each (the
// box's forms); the majority of all that answer decides. Empty: the box's server alone.
QStringList ExtraServersSetting();
void SetExtraServersSetting(const QStringList& addresses);

// Language: the window's language, "zh_CN" or "en"; empty (or unset) follows the user's
// locale. Read at start.
QString LanguageSetting();
void SetLanguageSetting(const QString& language);

}  // namespace sarnovik
