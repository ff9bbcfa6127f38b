#pragma once
// The Windows side of OpenAddress: ShellExecuteW, reached through a seam that a test fills
// with a recorder, so that no test opens anything.

#include <windows.h>
// After windows.h: ShellExecuteW, also where WIN32_LEAN_AND_MEAN leaves it out.
#include <shellapi.h>

#include "core/base/rtl/Seam.h"

namespace sarnovik {

// The shell call the opener makes, with ShellExecuteW's parameters.
class ShellExecute {
public:
    virtual ~ShellExecute() = default;
    virtual HINSTANCE Execute(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR folder, INT show) = 0;
};

// ::ShellExecuteW unless a test has installed another.
rtl::Seam<ShellExecute>& ShellExecuteSeam();

}  // namespace sarnovik
