#include "app/locale/LocaleFormatSettings.h"

#include <QString>

namespace locale_settings {
namespace {

bool IsFieldLetter(QChar c) { return c == u'd' || c == u'M' || c == u'y'; }

// Qt date pattern -> our short date format. Month and weekday names become numbers or
// are dropped, since the reduced form has no names.
void ReduceDate(const QString& pattern, rtl::TFormatSettings& s) {
    QString out;
    QString separator;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        // A field is a run of one letter; a separator a run of anything but letters and quotes.
        const bool isField = c.isLetter();
        qsizetype n = 1;
        while (i + n < pattern.size() &&
               (isField ? pattern[i + n] == c : !pattern[i + n].isLetter() && pattern[i + n] != u'\'')) {
            ++n;
        }
        if (c == u'\'') {  // quoted text, copied with its quotes
            const qsizetype end = pattern.indexOf(u'\'', i + 1);
            const qsizetype stop = end < 0 ? pattern.size() : end + 1;
            out += pattern.mid(i, stop - i);
            i = stop;
            continue;
        }
        if (c == u'd') {
            if (n <= 2) out += QString(n, u'd');  // ddd, dddd are weekday names
        } else if (c == u'M') {
            out += n >= 2 ? QStringLiteral("mm") : QStringLiteral("m");
        } else if (c == u'y') {
            out += n <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
        } else if (c.isLetter()) {
            // other fields (eras, weekdays) have no place in the reduced form
        } else if (separator.isEmpty() && !out.isEmpty() && i + n < pattern.size() && IsFieldLetter(pattern[i + n])) {
            separator = pattern.mid(i, n);
            out += u'/';
        } else if (!separator.isEmpty() && pattern.mid(i, n) == separator) {
            out += u'/';
        } else {
            out += QStringLiteral("'") + pattern.mid(i, n) + QStringLiteral("'");
        }
        i += n;
    }
    // Weekday names dropped at either end leave blanks or commas behind.
    while (!out.isEmpty() && !out.front().isLetter() && out.front() != u'\'') out.remove(0, 1);
    s.ShortDateFormat = out.trimmed().toStdString();
    s.DateSeparator = (separator.isEmpty() ? QStringLiteral("/") : separator).toStdString();
}

// The separator is whatever stands between the hour and the minutes.
QString TimeSeparatorOf(const QString& pattern) {
    qsizetype i = 0;
    while (i < pattern.size() && pattern[i] != u'h' && pattern[i] != u'H') ++i;
    const QChar hour = i < pattern.size() ? pattern[i] : QChar();
    while (i < pattern.size() && pattern[i] == hour) ++i;
    const qsizetype start = i;
    while (i < pattern.size() && pattern[i] != u'm') ++i;
    if (i == start || i == pattern.size()) return QStringLiteral(":");
    return pattern.mid(start, i - start).remove(u'\'');
}

// Leading zeros, the 12-hour clock and where the designator stands come from the long
// time pattern; the separator from the short one, since some long patterns spell the
// units out (H時mm分ss秒).
void ReduceTime(const QLocale& locale, const QString& pattern, rtl::TFormatSettings& s) {
    const qsizetype hourAt = [&] {
        for (qsizetype i = 0; i < pattern.size(); ++i) {
            if (pattern[i] == u'h' || pattern[i] == u'H') return i;
        }
        return qsizetype(-1);
    }();
    const qsizetype designatorAt = pattern.indexOf(QStringLiteral("ap"), 0, Qt::CaseInsensitive) >= 0
                                       ? pattern.indexOf(QStringLiteral("ap"), 0, Qt::CaseInsensitive)
                                       : pattern.indexOf(u'a', 0, Qt::CaseInsensitive);
    const bool leadingZero = hourAt >= 0 && hourAt + 1 < pattern.size() && pattern[hourAt + 1] == pattern[hourAt];
    const bool twelveHour = designatorAt >= 0 && hourAt >= 0 && pattern[hourAt] == u'h';

    s.TimeSeparator = TimeSeparatorOf(locale.timeFormat(QLocale::ShortFormat)).toStdString();
    s.LongTimeFormat = rtl::MakeLongTimeFormat(leadingZero, twelveHour, twelveHour && designatorAt < hourAt);
    s.TimeAMString = locale.amText().toStdString();
    s.TimePMString = locale.pmText().toStdString();
}

}  // namespace

rtl::TFormatSettings FormatSettingsFromLocale(const QLocale& locale) {
    rtl::TFormatSettings s;
    // The C and POSIX locales name no order of their own ("d MMM yyyy" would read
    // "15 12 2026"): ISO 8601's then, year first, a 24-hour clock.
    if (locale.language() == QLocale::C) {
        s.ShortDateFormat = "yyyy/mm/dd";
        s.DateSeparator = "-";
        s.LongTimeFormat = rtl::MakeLongTimeFormat(true, false, false);
        s.TimeSeparator = ":";
        return s;
    }
    ReduceDate(locale.dateFormat(QLocale::ShortFormat), s);
    ReduceTime(locale, locale.timeFormat(QLocale::LongFormat), s);
    return s;
}

}  // namespace locale_settings
