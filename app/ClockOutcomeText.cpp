#include "app/ClockOutcomeText.h"

QString ClockNotSetText(clocksync::Outcome outcome) {
    switch (outcome) {
        case clocksync::Outcome::NotAttempted:  // the server's count was 0
            return QStringLiteral("系统时间未校验：服务器未发送时间");
        case clocksync::Outcome::NoRight:
            return QStringLiteral("系统时间未校验：没有修改系统时间的权限");
        case clocksync::Outcome::AutomaticSyncOn:
            return QStringLiteral("系统时间未校验：系统已开启自动时间同步（可用 timedatectl set-ntp false 关闭）");
        case clocksync::Outcome::Refused:
        case clocksync::Outcome::Set:  // cannot go with false; never call it a success
            break;
    }
    return QStringLiteral("系统时间未校验：系统拒绝了新时间");
}
