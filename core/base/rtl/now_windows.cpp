/*
 * Joins the date and time of one GetLocalTime call, so both belong to the same moment.
 */
#include <windows.h>

#include "core/base/rtl/Now.h"

namespace rtl {

TDateTime SystemLocalTime() {
    SYSTEMTIME st{};
    ::GetLocalTime(&st);
    return EncodeDate(st.wYear, st.wMonth, st.wDay) + EncodeTime(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
}

}  // namespace rtl
