#pragma once
// The server address last used, kept between runs in the user's own settings through
// QSettings: on Linux $XDG_CONFIG_HOME/Sarnovik/Sarnovik.conf (~/.config by default), on
// Windows HKEY_CURRENT_USER\Software\Sarnovik\Sarnovik. Nothing is written beside the program.

#include <QString>

namespace sarnovik {

// Empty when none was kept.
QString RememberedServerAddress();
void RememberServerAddress(const QString& address);

}  // namespace sarnovik
