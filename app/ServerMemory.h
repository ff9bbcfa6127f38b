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
// This is the stored text as the settings box shows it: a value that is no single path (see
// NtsCaFile) as near to its text as can be, a list joined again with its commas.
QString NtsCaFileSetting();
void SetNtsCaFileSetting(const QString& path);

// NtsCaFile as the key exchange takes it: unset (path empty: the system's authorities), or
// one path. A value that is no single plain path is not usable: a list (QSettings reads an
// unquoted comma as one: NtsCaFile=/x/my,ca.pem), an empty or blank text, a text with control
// characters, or a value of another type. NTS is then refused, since the system's
// authorities would be trusted in place of those the user meant.
struct NtsCaFileValue {
    bool usable = true;
    QString path;
    bool operator==(const NtsCaFileValue&) const = default;
};
NtsCaFileValue NtsCaFile();

// Whether the key exchange can take the file's authorities: a regular file (a FIFO or a
// folder is refused without waiting) that holds a PEM certificate.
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
