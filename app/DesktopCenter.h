#pragma once
#include <QPoint>
#include <QRect>
#include <QSize>

namespace sarnovik {

// Where a window of outer size `outer` goes when centred on `desktop` (the
// bounding rectangle of all monitors). Each half is an integer division, and
// the result never lies left of or above the desktop's own edge, so a window
// larger than the desktop keeps its title bar reachable.
constexpr QPoint DesktopCenterPosition(const QRect& desktop, const QSize& outer) {
    int left = desktop.width() / 2 + desktop.left() - outer.width() / 2;
    int top = desktop.height() / 2 + desktop.top() - outer.height() / 2;
    if (left < desktop.left()) left = desktop.left();
    if (top < desktop.top()) top = desktop.top();
    return QPoint(left, top);
}

}  // namespace sarnovik
