#pragma once
// The user's locale, read where the window needs it; tests stand in another.

#include <QLocale>
#include <utility>

#include "core/base/rtl/Seam.h"

namespace locale_settings {

// The user's locale now: the system's unless a test installed another.
QLocale UserLocale();

class UserLocaleSource {
public:
    virtual ~UserLocaleSource() = default;
    virtual QLocale Locale() = 0;
};

rtl::Seam<UserLocaleSource>& UserLocaleSeam();

// Makes UserLocale answer `locale` for the lifetime of this object.
class ScopedUserLocale {
public:
    explicit ScopedUserLocale(QLocale locale) : fixed_(std::move(locale)) {}

private:
    struct Fixed : UserLocaleSource {
        explicit Fixed(QLocale l) : locale(std::move(l)) {}
        QLocale Locale() override { return locale; }
        QLocale locale;
    };
    Fixed fixed_;
    rtl::ScopedOverride<UserLocaleSource> installed_{UserLocaleSeam(), fixed_};
};

}  // namespace locale_settings
