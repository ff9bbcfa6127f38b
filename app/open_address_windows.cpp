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
    bool Open(QWidget* owner, const QString& address) override {
        const std::wstring file = address.toStdWString();
        const HWND window = owner ? reinterpret_cast<HWND>(owner->winId()) : nullptr;
        // The default verb, no parameters, no working folder. The shell answers above 32 when
        // it opened the address; at most 32 is its error (no program for it, for one).
        const HINSTANCE result =
            ShellExecuteSeam().Get().Execute(window, nullptr, file.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        return reinterpret_cast<INT_PTR>(result) > 32;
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
