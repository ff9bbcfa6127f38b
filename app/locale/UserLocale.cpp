/*
 * Answers each request by asking the seam's current source. Seam and system source are
 * function-local statics, built on first use, so initialisation order cannot matter.
 */
#include "app/locale/UserLocale.h"

namespace locale_settings {
namespace {

struct SystemLocale : UserLocaleSource {
    QLocale Locale() override { return QLocale::system(); }
};

UserLocaleSource& TheSystemLocale() {
    static SystemLocale system;
    return system;
}

}  // namespace

rtl::Seam<UserLocaleSource>& UserLocaleSeam() {
    static rtl::Seam<UserLocaleSource> seam(&TheSystemLocale);
    return seam;
}

QLocale UserLocale() { return UserLocaleSeam().Get().Locale(); }

}  // namespace locale_settings
