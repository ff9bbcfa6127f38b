#include "app/LargeStepBox.h"

#include <QMessageBox>

#include "app/Application.h"
#include "app/NetworkTimeText.h"
#include "core/base/rtl/PrintableText.h"
#include "core/protocols/sntp/NtpTime.h"
#include "core/system/zone/LocalUtcOffset.h"

namespace sarnovik {

QString LargeStepText(const clocksync::Plan& plan, std::int64_t boundSeconds, const rtl::TFormatSettings& settings) {
    const double zone = clocksvc::LocalUtcOffset();
    const rtl::TDateTime system = sntp::UnixNsToDateTime(plan.plannedAtNs) + zone;
    const rtl::TDateTime network = sntp::UnixNsToDateTime(plan.plannedAtNs + plan.stepNs) + zone;
    QString server;
    if (!plan.votes.empty()) {
        const clocksync::Vote& v = plan.votes.front();
        const QString host = QString::fromStdString(rtl::PrintableText(v.host));
        server = (host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]:%2") : QStringLiteral("%1:%2"))
                     .arg(host)
                     .arg(v.port);
    }
    return QStringLiteral("服务器：%1\n%2%3\n%4%5\n%6，超过 %7 秒。\n仍要按服务器的时间校对本机时间吗？")
        .arg(server, QStringLiteral("网络时间："), DateTimeWithMillisecondsText(network, settings),
             QStringLiteral("系统时间："), DateTimeWithMillisecondsText(system, settings), ClockOffsetText(plan.stepNs))
        .arg(boundSeconds);
}

bool ConfirmLargeStep(QWidget* parent, const clocksync::Plan& plan, std::int64_t boundSeconds,
                      const rtl::TFormatSettings& settings) {
    // The skin engine dresses the box as it appears.
    QMessageBox box(QMessageBox::NoIcon, ApplicationTitle(), LargeStepText(plan, boundSeconds, settings),
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

}  // namespace sarnovik
