#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include "app/OpenAddress.h"

namespace sarnovik {
namespace {

struct DesktopServicesOpener : AddressOpener {
    bool Open(QWidget*, const QString& address) override {
        // Tolerant parsing keeps the address unencoded. False when Qt finds no browser (nor
        // xdg-open) to hand it to.
        return QDesktopServices::openUrl(QUrl(address, QUrl::TolerantMode));
    }
};

}  // namespace

AddressOpener& SystemAddressOpener() {
    static DesktopServicesOpener opener;
    return opener;
}

}  // namespace sarnovik
