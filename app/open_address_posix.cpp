#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include "app/OpenAddress.h"

namespace sarnovik {
namespace {

struct DesktopServicesOpener : AddressOpener {
    void Open(QWidget*, const QString& address) override {
        // Tolerant parsing keeps the address unencoded.
        QDesktopServices::openUrl(QUrl(address, QUrl::TolerantMode));
    }
};

}  // namespace

AddressOpener& SystemAddressOpener() {
    static DesktopServicesOpener opener;
    return opener;
}

}  // namespace sarnovik
