#include "app/NetworkTimeText.h"

#include <QCoreApplication>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

struct NetworkTimeTexts {
    Q_DECLARE_TR_FUNCTIONS(NetworkTimeTexts)
};

constexpr double kMsPerDay = 86'400'000.0;

// The long time format with a quoted ".mmm" after its last seconds token, or at its end
// when it has none. Quoted text is passed over, so a quoted "s" is no token.
std::string WithMilliseconds(const std::string& format, int milliseconds) {
    char fraction[16];
    std::snprintf(fraction, sizeof fraction, "'.%03d'", milliseconds);
    std::string::size_type insertAt = std::string::npos;
    char quote = 0;
    for (std::string::size_type i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == 's' || c == 'S') {
            insertAt = i + 1;
        }
    }
    std::string out = format;
    out.insert(insertAt == std::string::npos ? out.size() : insertAt, fraction);
    return out;
}

// Nanoseconds as seconds to the millisecond: "0.123".
QString SecondsText(std::int64_t magnitudeNs) {
    const std::int64_t ms = (magnitudeNs + 500'000) / 1'000'000;
    return QStringLiteral("%1.%2").arg(ms / 1000).arg(static_cast<int>(ms % 1000), 3, 10, QLatin1Char('0'));
}

// The true offset may be 0: the difference is no larger than its error.
bool Within(std::int64_t offsetNs, std::int64_t errorNs) {
    return (offsetNs < 0 ? -offsetNs : offsetNs) <= (errorNs < 0 ? 0 : errorNs);
}

}  // namespace

QString DateTimeWithMillisecondsText(rtl::TDateTime value, const rtl::TFormatSettings& settings) {
    // One rounding to the millisecond, so that the seconds and their fraction agree.
    const double totalMs = std::round(value * kMsPerDay);
    const rtl::TDateTime rounded = totalMs / kMsPerDay;
    int milliseconds = static_cast<int>(std::fmod(totalMs, 1000.0));
    if (milliseconds < 0) milliseconds += 1000;
    rtl::TFormatSettings withMs = settings;
    withMs.LongTimeFormat = WithMilliseconds(settings.LongTimeFormat, milliseconds);
    return QString::fromStdString(rtl::FormatShortDate(rounded, settings) + " " + rtl::FormatLongTime(rounded, withMs));
}

QString ClockOffsetText(std::int64_t offsetNs) {
    const std::int64_t magnitude = offsetNs < 0 ? -offsetNs : offsetNs;
    const std::int64_t ms = (magnitude + 500'000) / 1'000'000;
    const QString amount = SecondsText(magnitude);
    if (ms == 0) return NetworkTimeTexts::tr("本机时间与网络时间相差 %1 秒").arg(amount);
    return (offsetNs > 0 ? NetworkTimeTexts::tr("本机时间比网络时间慢 %1 秒")
                         : NetworkTimeTexts::tr("本机时间比网络时间快 %1 秒"))
        .arg(amount);
}

QString ClockDifferenceText(std::int64_t offsetNs, std::int64_t errorNs) {
    if (Within(offsetNs, errorNs)) return ClockAgreementText(errorNs);
    return NetworkTimeTexts::tr("%1（误差 ±%2 秒）")
        .arg(ClockOffsetText(offsetNs), SecondsText(errorNs < 0 ? 0 : errorNs));
}

QString MeasuredOffsetText(std::int64_t offsetNs, std::int64_t errorNs) {
    return Within(offsetNs, errorNs) ? ClockAgreementText(errorNs) : ClockOffsetText(offsetNs);
}

QString ClockAgreementText(std::int64_t errorNs) {
    return NetworkTimeTexts::tr("本机时间与网络时间一致（误差 ±%1 秒以内）")
        .arg(SecondsText(errorNs < 0 ? 0 : errorNs));
}
