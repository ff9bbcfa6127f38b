#include <QString>
#include <QWidget>

#include <string>

#include "app/OpenAddress.h"
#include "app/OpenAddressWindows.h"

namespace sarnovik {
namespace {

struct SystemShell : ShellExecute {
    HINSTANCE Execute(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR folder, INT show) override {
        return ::ShellExecuteW(owner, verb, file, parameters, folder, show);
    }
};

ShellExecute& TheSystemShell() {
    static SystemShell shell;
    return shell;
}

struct ShellOpener : AddressOpener {
    void Open(QWidget* owner, const QString& address) override {
        const std::wstring file = address.toStdWString();
        const HWND window = owner ? reinterpret_cast<HWND>(owner->winId()) : nullptr;
        // The default verb, no parameters, no working folder; the result is not looked at.
        ShellExecuteSeam().Get().Execute(window, nullptr, file.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    }
};

}  // namespace

rtl::Seam<ShellExecute>& ShellExecuteSeam() {
    static rtl::Seam<ShellExecute> seam(&TheSystemShell);
    return seam;
}

AddressOpener& SystemAddressOpener() {
    static ShellOpener opener;
    return opener;
}

}  // namespace sarnovik
