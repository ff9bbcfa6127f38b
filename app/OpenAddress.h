#pragma once
// Hands an address to the system, which opens it with the user's default handler (a web
// address in the browser). The address goes out exactly as composed, without
// percent-encoding; the system's answer is not looked at. The system's way is in one file
// per system: open_address_windows.cpp (the shell), open_address_posix.cpp (Qt's desktop
// services); tests install an opener that records instead.

#include "platform/rtl/Seam.h"

class QString;
class QWidget;

namespace sarnovik {

// `owner` is the window that asks (the owner of any window the system shows for it).
void OpenAddress(QWidget* owner, const QString& address);

class AddressOpener {
public:
    virtual ~AddressOpener() = default;
    virtual void Open(QWidget* owner, const QString& address) = 0;
};

// The system's own opener, defined per system.
AddressOpener& SystemAddressOpener();

rtl::Seam<AddressOpener>& AddressOpenerSeam();

}  // namespace sarnovik
