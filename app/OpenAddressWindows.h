#pragma once
// The Windows side of OpenAddress: ShellExecuteW, reached through a pointer that a test
// can point at a recorder, so that no test opens anything.

#include <windows.h>
// After windows.h: ShellExecuteW, also where WIN32_LEAN_AND_MEAN leaves it out.
#include <shellapi.h>

namespace sarnovik {

using ShellExecuteWFunction = HINSTANCE(WINAPI*)(HWND owner, LPCWSTR verb, LPCWSTR file,
                                                 LPCWSTR parameters, LPCWSTR folder, INT show);

// The shell call OpenAddress makes; ::ShellExecuteW unless a test has replaced it.
ShellExecuteWFunction& ShellExecuteWCall();

}  // namespace sarnovik
