/*
 * Renders a TDateTime as text by walking a format string from left to right. DecodeDateTime first
 * gives the rounded fields; then RenderDate or RenderTime takes a quoted literal, a separator, a
 * run of one letter or a single other character at a time and appends its text. Each branch moves
 * the index past what it used, which is what ends the loops. With the default settings 2.75
 * becomes "1900/1/1 18:00:00".
 */
#include "core/base/rtl/DateTimeText.h"

#include <cctype>
#include <cstdio>
#include <string_view>

namespace rtl {
namespace {

// Pads with zeros on the left and never cuts: 5 with two digits gives 05, 2024 with two stays
// 2024.
std::string Number(int value, int minDigits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*d", minDigits, value);
    return buf;
}

// Length of the run of the same letter (any case) starting at i.
size_t RunLength(std::string_view format, size_t i) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(format[i])));
    size_t n = 0;
    while (i + n < format.size() &&
           std::tolower(static_cast<unsigned char>(format[i + n])) == static_cast<unsigned char>(c)) {
        ++n;
    }
    // At least 1, since format[i] matches itself, so a caller that skips the run moves on.
    return n;
}

// Only the text is lowered, so the word must be given in lower case; at must not exceed
// text.size(), or the subtraction wraps.
bool StartsWithNoCase(std::string_view text, size_t at, std::string_view word) {
    if (text.size() - at < word.size()) return false;
    for (size_t k = 0; k < word.size(); ++k) {
        if (std::tolower(static_cast<unsigned char>(text[at + k])) != word[k]) return false;
    }
    return true;
}

// Copies a quoted literal starting at the quote at i; returns the index after it.
size_t CopyQuoted(std::string_view format, size_t i, std::string& out) {
    const char quote = format[i];
    size_t j = i + 1;
    while (j < format.size() && format[j] != quote) out += format[j++];
    // A quote left open runs to the end of the format, and the result is then format.size().
    return j < format.size() ? j + 1 : j;
}

std::string RenderDate(const DateTimeFields& f, std::string_view format, const TFormatSettings& s) {
    std::string out;
    for (size_t i = 0; i < format.size();) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(format[i])));
        if (format[i] == '"' || format[i] == '\'') {
            i = CopyQuoted(format, i, out);
        } else if (format[i] == '/') {
            out += s.DateSeparator;
            ++i;
        } else if (c == 'd' || c == 'm') {
            const size_t n = RunLength(format, i);
            const int value = c == 'd' ? f.day : f.month;
            out += Number(value, n >= 2 ? 2 : 1);
            i += n;
        } else if (c == 'y') {
            const size_t n = RunLength(format, i);
            // 2005 gives 05 for y or yy and 2005 for longer runs.
            out += n <= 2 ? Number(f.year % 100, 2) : Number(f.year, 4);
            i += n;
        } else {
            out += format[i++];
        }
    }
    return out;
}

std::string RenderTime(const DateTimeFields& f, std::string_view format, const TFormatSettings& s) {
    // Looks through the whole format first, because the hour can come before the designator that
    // decides how it is shown.
    const bool twelveHour = [&] {
        for (size_t i = 0; i < format.size(); ++i) {
            if (StartsWithNoCase(format, i, "ampm")) return true;
        }
        return false;
    }();
    std::string out;
    for (size_t i = 0; i < format.size();) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(format[i])));
        if (format[i] == '"' || format[i] == '\'') {
            i = CopyQuoted(format, i, out);
        } else if (format[i] == ':') {
            out += s.TimeSeparator;
            ++i;
        } else if (StartsWithNoCase(format, i, "ampm")) {
            out += f.hour < 12 ? s.TimeAMString : s.TimePMString;
            // Skips all four letters at once; taken one by one, each m would print the minutes.
            i += 4;
        } else if (c == 'h' || c == 'n' || c == 'm' || c == 's') {
            const size_t n = RunLength(format, i);
            int value = 0;
            if (c == 'h') {
                // Hours 0 and 12 both show as 12, and 13 shows as 1.
                value = twelveHour ? (f.hour % 12 == 0 ? 12 : f.hour % 12) : f.hour;
            } else if (c == 's') {
                value = f.second;
            } else {
                value = f.minute;
            }
            out += Number(value, n >= 2 ? 2 : 1);
            i += n;
        } else {
            out += format[i++];
        }
    }
    return out;
}

}  // namespace

std::string MakeLongTimeFormat(bool hourLeadingZero, bool twelveHourClock, bool designatorBeforeTime) {
    const std::string time = std::string(hourLeadingZero ? "hh" : "h") + ":nn:ss";
    if (!twelveHourClock) return time;
    return designatorBeforeTime ? "AMPM " + time : time + " AMPM";
}

std::string FormatShortDate(TDateTime value, const TFormatSettings& settings) {
    return RenderDate(DecodeDateTime(value), settings.ShortDateFormat, settings);
}

std::string FormatLongTime(TDateTime value, const TFormatSettings& settings) {
    return RenderTime(DecodeDateTime(value), settings.LongTimeFormat, settings);
}

std::string DateTimeToStr(TDateTime value, const TFormatSettings& settings) {
    // Decoded once for both parts, so a value that rounds up to midnight, such as 23:59:59.9996,
    // shows the next date and no time.
    const DateTimeFields f = DecodeDateTime(value);
    std::string text = RenderDate(f, settings.ShortDateFormat, settings);
    // Milliseconds do not count: the whole first second after midnight shows the date alone.
    if (f.hour != 0 || f.minute != 0 || f.second != 0) {
        text += ' ';
        text += RenderTime(f, settings.LongTimeFormat, settings);
    }
    return text;
}

}  // namespace rtl
