#pragma once
// One way to let a test stand in for the operating system: a Seam holds the default
// implementation of an interface and, while a ScopedOverride lives, a fake in its place.
// Overrides nest: each puts back the one it found. Not guarded against threads; tests install
// an override before the code under test starts and remove it after that code has stopped.

namespace rtl {

template <class Interface>
class ScopedOverride;

template <class Interface>
class Seam {
public:
    using Fallback = Interface& (*)();

    // The fallback is called on each use while nothing is installed, so it may hand out a
    // function-local static (no order-of-initialisation trap between translation units).
    explicit constexpr Seam(Fallback fallback) : fallback_(fallback) {}
    Seam(const Seam&) = delete;
    Seam& operator=(const Seam&) = delete;

    // The installed fake, or the default when none is installed.
    Interface& Get() const { return installed_ != nullptr ? *installed_ : fallback_(); }

private:
    friend class ScopedOverride<Interface>;
    Fallback fallback_;
    Interface* installed_ = nullptr;
};

// Installs a fake into a seam for the lifetime of this object and puts the previous one back.
template <class Interface>
class ScopedOverride {
public:
    ScopedOverride(Seam<Interface>& seam, Interface& fake) : seam_(seam), previous_(seam.installed_) {
        seam_.installed_ = &fake;
    }
    ~ScopedOverride() { seam_.installed_ = previous_; }
    ScopedOverride(const ScopedOverride&) = delete;
    ScopedOverride& operator=(const ScopedOverride&) = delete;

private:
    Seam<Interface>& seam_;
    Interface* previous_;
};

}  // namespace rtl
