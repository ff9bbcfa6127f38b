/*
 * Tick reads go to the system unless a scoped source stands in.
 */
#include "platform/rtl/Ticks.h"

namespace rtl {
namespace {
TickSource* g_source = nullptr;  // nullptr: the system's counter
}

std::uint32_t GetTickCount() { return g_source ? g_source->Now() : SystemTickCount(); }

ScopedTickSource::ScopedTickSource(TickSource& source) : previous_(g_source) { g_source = &source; }

// Nested scopes must end in reverse order.
ScopedTickSource::~ScopedTickSource() { g_source = previous_; }

}  // namespace rtl
