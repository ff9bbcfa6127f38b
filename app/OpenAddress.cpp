#include "app/OpenAddress.h"

namespace sarnovik {

rtl::Seam<AddressOpener>& AddressOpenerSeam() {
    static rtl::Seam<AddressOpener> seam(&SystemAddressOpener);
    return seam;
}

void OpenAddress(QWidget* owner, const QString& address) { AddressOpenerSeam().Get().Open(owner, address); }

}  // namespace sarnovik
