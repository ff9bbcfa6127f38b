#pragma once
// The part of ReadRegularFile that is the same on every system: reading an opened regular
// file to its end within a bound, whatever its size did since the system gave it. Each
// system's file (regular_file_*.cpp) opens the file, checks its kind and hands over its read.

#include <cstddef>
#include <functional>
#include <string>

#include "core/base/rtl/RegularFile.h"

namespace rtl {

// One read of at most `room` bytes into `into`: the count read, 0 at the end of the file, or
// below 0 with the system's words for the failure in `why`.
using ReadChunk = std::function<long long(char* into, std::size_t room, std::string& why)>;

// The file read to its end by `read`, its size as the system gave it (`size`) as the first
// guess; a size or a content longer than maxBytes is refused ("it is longer than N bytes").
RegularFileRead ReadWithin(unsigned long long size, std::size_t maxBytes, const ReadChunk& read);

}  // namespace rtl
