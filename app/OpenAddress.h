#pragma once
// Hands an address to the system, which opens it with the user's default handler (a web
// address in the browser). The address goes out exactly as composed, without
// percent-encoding. The system's way is in one file
// per system: open_address_windows.cpp (the shell), open_address_posix.cpp (Qt's desktop
// services); tests install an opener that records instead.

#include "core/base/rtl/Seam.h"

class QString;
class QWidget;

namespace sarnovik {

// `owner` is the window that asks (the owner of any window the system shows for it). False
// when the system has nothing to open it with (no browser) or refused it.
bool OpenAddress(QWidget* owner, const QString& address);

class AddressOpener {
public:
    virtual ~AddressOpener() = default;
    virtual bool Open(QWidget* owner, const QString& address) = 0;
};

// The system's own opener, defined per system.
AddressOpener& SystemAddressOpener();

rtl::Seam<AddressOpener>& AddressOpenerSeam();

}  // namespace sarnovik
