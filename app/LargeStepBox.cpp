/*
 * Asks the user whether a large clock step should go ahead. LargeStepText turns the plan into the
 * question, with server, both times, difference and bound, and ConfirmLargeStep shows it in a
 * modal box and reports the answer. Neither touches the clock; that is left to the caller.
 */
#include "app/LargeStepBox.h"

#include <QCoreApplication>
#include <QMessageBox>

#include "app/Application.h"
#include "app/NetworkTimeText.h"
#include "app/Unit1.h"
#include "core/base/rtl/PrintableText.h"
#include "core/protocols/sntp/NtpTime.h"
#include "core/system/zone/LocalUtcOffset.h"

namespace sarnovik {
namespace {

struct LargeStepTexts {
    Q_DECLARE_TR_FUNCTIONS(LargeStepTexts)
};

}  // namespace

QString LargeStepText(const clocksync::Plan& plan, std::int64_t boundSeconds, const rtl::TFormatSettings& settings) {
    // Read once and added to both times, so that they differ by exactly the step.
    const double zone = clocksvc::LocalUtcOffset();
    const rtl::TDateTime system = sntp::UnixNsToDateTime(plan.plannedAtNs) + zone;
    // With a step of +90 s, a system time of 08:00:00 stands beside a network time of 08:01:30.
    const rtl::TDateTime network = sntp::UnixNsToDateTime(plan.plannedAtNs + plan.stepNs) + zone;
    QString server;
    // Only the first vote is named; with no votes the server line stays blank after its label.
    if (!plan.votes.empty()) {
        const clocksync::Vote& v = plan.votes.front();
        const QString host = QString::fromStdString(rtl::PrintableText(v.host));
        // A colon in the host means an IPv6 address, bracketed to set the port apart: "::1" and
        // 123 give "[::1]:123".
        server = (host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]:%2") : QStringLiteral("%1:%2"))
                     .arg(host)
                     .arg(v.port);
    }
    // The first arg call fills %1 to %6 together, leaving %7 for the bound.
    return LargeStepTexts::tr("服务器：%1\n%2%3\n%4%5\n%6，超过 %7 秒。\n仍要按服务器的时间校对本机时间吗？")
        .arg(server, TForm1::NetworkTimePrefix(), DateTimeWithMillisecondsText(network, settings),
             TForm1::SystemTimePrefix(), DateTimeWithMillisecondsText(system, settings), ClockOffsetText(plan.stepNs))
        .arg(boundSeconds);
}

bool ConfirmLargeStep(QWidget* parent, const clocksync::Plan& plan, std::int64_t boundSeconds,
                      const rtl::TFormatSettings& settings) {
    // The skin engine dresses the box as it appears.
    QMessageBox box(QMessageBox::NoIcon, ApplicationTitle(), LargeStepText(plan, boundSeconds, settings),
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::No);
    // Closing the box by its title bar counts as this button too.
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

}  // namespace sarnovik
