/*
 * Passes an address to whichever opener the seam holds, at first the system's own.
 */
#include "app/OpenAddress.h"

namespace sarnovik {

rtl::Seam<AddressOpener>& AddressOpenerSeam() {
    static rtl::Seam<AddressOpener> seam(&SystemAddressOpener);
    return seam;
}

bool OpenAddress(QWidget* owner, const QString& address) { return AddressOpenerSeam().Get().Open(owner, address); }

}  // namespace sarnovik
