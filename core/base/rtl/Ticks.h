#pragma once
// The millisecond tick counter: an unsigned 32-bit count that wraps at 2^32.

#include <cstdint>

#include "core/base/rtl/Seam.h"

namespace rtl {

// Milliseconds since an arbitrary start, wrapping at 2^32. Reads the installed source.
std::uint32_t GetTickCount();

// Where the counter comes from; tests install a stepping source.
class TickSource {
public:
    virtual ~TickSource() = default;
    virtual std::uint32_t Now() = 0;
};

// The system's own counter (monotonic clock on POSIX, GetTickCount on Windows).
std::uint32_t SystemTickCount();

// The seam GetTickCount reads: the system's counter unless a test installs a source.
Seam<TickSource>& TickSeam();

// Installs a source for the lifetime of this object and puts the previous one back after.
class ScopedTickSource : public ScopedOverride<TickSource> {
public:
    explicit ScopedTickSource(TickSource& source) : ScopedOverride(TickSeam(), source) {}
};

}  // namespace rtl
