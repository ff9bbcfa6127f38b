#pragma once
// Hands an address to the system, which opens it with the user's default handler (a web
// address in the browser). The address goes out exactly as composed, without
// percent-encoding; the system's answer is not looked at. One file per system:
// open_address_windows.cpp (the shell), open_address_posix.cpp (Qt's desktop services).

class QString;
class QWidget;

namespace sarnovik {

// `owner` is the window that asks (the owner of any window the system shows for it).
void OpenAddress(QWidget* owner, const QString& address);

}  // namespace sarnovik
