#include "app/OpenAddress.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace sarnovik {

void OpenAddress(QWidget*, const QString& address) {
  // Tolerant parsing keeps the address unencoded.
  QDesktopServices::openUrl(QUrl(address, QUrl::TolerantMode));
}

}  // namespace sarnovik
