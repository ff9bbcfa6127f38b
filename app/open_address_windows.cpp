#include "app/OpenAddress.h"

#include <QString>
#include <QWidget>

#include <string>

#include "app/OpenAddressWindows.h"

namespace sarnovik {

ShellExecuteWFunction& ShellExecuteWCall() {
  static ShellExecuteWFunction call = &::ShellExecuteW;
  return call;
}

void OpenAddress(QWidget* owner, const QString& address) {
  const std::wstring file = address.toStdWString();
  const HWND window = owner ? reinterpret_cast<HWND>(owner->winId()) : nullptr;
  // The default verb, no parameters, no working folder; the result is not looked at.
  ShellExecuteWCall()(window, nullptr, file.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace sarnovik
