/*
 * Turns the outcome of a clock sync, and the system's own synchronisation state, into a translated
 * sentence for the status line. Each function is one switch without a default label. A value that
 * has no text of its own leaves the switch and gets the return after it.
 */
#include "app/ClockOutcomeText.h"

#include <QCoreApplication>

namespace {

// tr() takes its translation context from this struct's name, so renaming it cuts the texts off
// from their catalogue entries.
struct ClockOutcomeTexts {
    Q_DECLARE_TR_FUNCTIONS(ClockOutcomeTexts)
};

}  // namespace

QString ClockNotSetText(clocksync::Outcome outcome) {
    switch (outcome) {
        case clocksync::Outcome::NotAttempted:  // the server's count was 0
            return ClockOutcomeTexts::tr("系统时间未校验：服务器未发送时间");
        case clocksync::Outcome::NoRight:
            return ClockOutcomeTexts::tr("系统时间未校验：没有修改系统时间的权限");
        case clocksync::Outcome::AutomaticSyncOn:
            return ClockOutcomeTexts::tr(
                "系统时间未校验：系统已开启自动时间同步（可用 timedatectl set-ntp false 关闭）");
        case clocksync::Outcome::ServiceDidNotAnswer:
            return ClockOutcomeTexts::tr("系统时间未校验：系统时间服务没有应答");
        case clocksync::Outcome::ServiceAnswerNotUnderstood:
            return ClockOutcomeTexts::tr("系统时间未校验：系统时间服务的应答无法识别");
        case clocksync::Outcome::BeyondBound:
            return ClockOutcomeTexts::tr("系统时间未校验：网络时间与本机时间相差过大");
        case clocksync::Outcome::BeforeBuildDay:
            return ClockOutcomeTexts::tr("系统时间未校验：网络时间早于本程序的编译日期，不可信");
        case clocksync::Outcome::NoMajority:
            return ClockOutcomeTexts::tr("系统时间未校验：时间服务器之间的时间不一致");
        // The only text here without the "系统时间未校验" opening.
        case clocksync::Outcome::NoAnswer:
            return ClockOutcomeTexts::tr("时间服务器繁忙...");
        case clocksync::Outcome::NotAuthenticated:
            return ClockOutcomeTexts::tr("系统时间未校验：没有经过认证（NTS）的时间服务器应答");
        case clocksync::Outcome::Refused:
        case clocksync::Outcome::Set:  // cannot go with false; never call it a success
            break;
    }
    // Refused, Set and a value without a case end here, so a failed sync gets a sentence whatever
    // the outcome says.
    return ClockOutcomeTexts::tr("系统时间未校验：系统拒绝了新时间");
}

QString AutomaticSyncText(clocksync::AutomaticSync state) {
    switch (state) {
        case clocksync::AutomaticSync::On:
            return ClockOutcomeTexts::tr("系统已开启自动时间同步");
        case clocksync::AutomaticSync::Off:
            return ClockOutcomeTexts::tr("系统未开启自动时间同步");
        case clocksync::AutomaticSync::Unknown:
            break;
    }
    // A null QString, for which isEmpty() is true.
    return QString();
}
