#include "app/ClockOutcomeText.h"

QString ClockNotSetText(clocksvc::ClockOutcome outcome) {
    switch (outcome) {
        case clocksvc::ClockOutcome::NotAttempted:  // the server's count was 0
            return QStringLiteral("系统时间未校验：服务器未发送时间");
        case clocksvc::ClockOutcome::NoRight:
            return QStringLiteral("系统时间未校验：没有修改系统时间的权限");
        case clocksvc::ClockOutcome::AutomaticSyncOn:
            return QStringLiteral("系统时间未校验：系统已开启自动时间同步（可用 timedatectl set-ntp false 关闭）");
        case clocksvc::ClockOutcome::Refused:
        case clocksvc::ClockOutcome::Set:  // cannot go with false; never call it a success
            break;
    }
    return QStringLiteral("系统时间未校验：系统拒绝了新时间");
}
