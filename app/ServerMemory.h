#pragma once
// The server address last used, kept between runs, and the settings about servers that a
// user writes by hand, in the user's own settings through QSettings: on Linux $XDG_CONFIG_HOME/Sarnovik/Sarnovik.conf
// (~/.config by default), on Windows HKEY_CURRENT_USER\Software\Sarnovik\Sarnovik. Nothing is written beside the
// program.

#include <QString>

namespace sarnovik {

// Empty when none was kept.
QString RememberedServerAddress();
void RememberServerAddress(const QString& address);

// NtsCaFile: a PEM file with the authorities that the key exchange of an nts:// server may
// be certified by, in place of the system's (for a server of one's own); empty when unset.
QString NtsCaFileSetting();

// Language: the window's language, "zh_CN" or "en"; empty (or unset) follows the user's
// locale. Read at start.
QString LanguageSetting();
void SetLanguageSetting(const QString& language);

}  // namespace sarnovik
