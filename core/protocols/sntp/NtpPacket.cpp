/*
 * Turns an NTP header into its 48 bytes and back, builds the client's request, and judges an
 * answer in separate steps. Each check returns text rather than throwing, so the caller decides
 * what to raise. The checks keep no state and lean on their order: the later ones word their
 * messages, and take their limits, as if the earlier ones had passed. ExchangeFault needs times
 * already converted to nanoseconds, while the others read the header alone.
 */
#include "core/protocols/sntp/NtpPacket.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace sntp {
namespace {

// Writes the high byte first, whatever the machine's own byte order. The vector must already reach
// at + 4, since nothing here grows it or checks the index.
void Put32(std::vector<std::byte>& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::byte>(value >> (24 - 8 * i));
}

void Put64(std::vector<std::byte>& out, std::size_t at, std::uint64_t value) {
    Put32(out, at, static_cast<std::uint32_t>(value >> 32));
    Put32(out, at + 4, static_cast<std::uint32_t>(value));
}

std::uint32_t Get32(const std::vector<std::byte>& in, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = (value << 8) | std::to_integer<std::uint32_t>(in[at + i]);
    return value;
}

std::uint64_t Get64(const std::vector<std::byte>& in, std::size_t at) {
    // The high half is widened before the shift; shifting a 32-bit value by 32 would be undefined.
    return (static_cast<std::uint64_t>(Get32(in, at)) << 32) | Get32(in, at + 4);
}

}  // namespace

std::vector<std::byte> EncodeHeader(const NtpHeader& h) {
    std::vector<std::byte> out(kNtpHeaderSize);
    // Leap takes the top two bits, version the next three, mode the last three. The masks keep an
    // oversized field from spilling into its neighbour. A plain request (leap 0, version 4, mode
    // 3) gives 0x23.
    out[0] = static_cast<std::byte>(((h.leap & 3) << 6) | ((h.version & 7) << 3) | (h.mode & 7));
    out[1] = static_cast<std::byte>(h.stratum);
    out[2] = static_cast<std::byte>(h.poll);
    out[3] = static_cast<std::byte>(h.precision);
    Put32(out, 4, h.rootDelay);
    Put32(out, 8, h.rootDispersion);
    Put32(out, 12, h.referenceId);
    Put64(out, 16, h.reference);
    Put64(out, 24, h.origin);
    Put64(out, 32, h.receive);
    Put64(out, 40, h.transmit);
    return out;
}

// Reads up to in[47] without checking the size, so the caller must have turned away shorter
// datagrams.
NtpHeader DecodeHeader(const std::vector<std::byte>& in) {
    NtpHeader h;
    const auto first = std::to_integer<std::uint8_t>(in[0]);
    h.leap = first >> 6;
    h.version = (first >> 3) & 7;
    h.mode = first & 7;
    h.stratum = std::to_integer<std::uint8_t>(in[1]);
    // Poll and precision are signed powers of two, so the byte is reinterpreted as signed: 0xEC is
    // -20, not 236.
    h.poll = static_cast<std::int8_t>(std::to_integer<std::uint8_t>(in[2]));
    h.precision = static_cast<std::int8_t>(std::to_integer<std::uint8_t>(in[3]));
    h.rootDelay = Get32(in, 4);
    h.rootDispersion = Get32(in, 8);
    h.referenceId = Get32(in, 12);
    h.reference = Get64(in, 16);
    h.origin = Get64(in, 24);
    h.receive = Get64(in, 32);
    h.transmit = Get64(in, 40);
    return h;
}

NtpHeader ClientRequest(NtpTimestamp transmit) {
    NtpHeader h;
    h.version = 4;
    h.mode = kModeClient;
    h.transmit = transmit;
    return h;
}

NtpTimestamp RequestTransmitTimestamp(std::int64_t sendUnixNs, std::uint32_t randomBits) {
    // Keeps the seconds and clears the fraction, making room for the random bits.
    const NtpTimestamp seconds = NtpFromUnixNs(sendUnixNs) & 0xFFFF'FFFF'0000'0000u;
    // Never all zero: a zero transmit timestamp would make the request look empty.
    return seconds | (randomBits == 0 ? 1u : randomBits);
}

std::string ReferenceIdText(std::uint8_t stratum, std::uint32_t id, bool overIPv6) {
    char text[16];
    if (stratum <= 1) {
        std::string code;
        for (int shift = 24; shift >= 0; shift -= 8) code += static_cast<char>((id >> shift) & 0xFF);
        while (!code.empty() && code.back() == '\0') code.pop_back();
        for (char& c : code) {
            // Bytes from 0x80 up are caught whether char is signed (they are negative, below 0x20)
            // or unsigned (above 0x7E).
            if (c < 0x20 || c > 0x7E) c = '?';
        }
        return code;
    }
    if (overIPv6) {
        std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(id));
    } else {
        std::snprintf(text, sizeof text, "%u.%u.%u.%u", static_cast<unsigned>(id >> 24),
                      static_cast<unsigned>((id >> 16) & 0xFF), static_cast<unsigned>((id >> 8) & 0xFF),
                      static_cast<unsigned>(id & 0xFF));
    }
    return text;
}

std::string ProtocolFault(const NtpHeader& a) {
    if (a.mode != kModeServer) {
        return "The answer is in mode " + std::to_string(a.mode) + ", not server mode (4).";
    }
    // Version 3 passes although the request says 4, so a server that answers in the older version
    // is still usable.
    if (a.version != 3 && a.version != 4) {
        return "The answer is NTP version " + std::to_string(a.version) + "; only 3 and 4 are understood.";
    }
    return {};
}

std::string KissCode(const NtpHeader& a) {
    if (a.stratum != 0) return {};
    std::string code;
    for (int shift = 24; shift >= 0; shift -= 8) code += static_cast<char>((a.referenceId >> shift) & 0xFF);
    while (!code.empty() && code.back() == '\0') code.pop_back();
    // Stricter than ReferenceIdText: a space or a NUL between letters voids the whole code instead
    // of becoming '?'. The answer then falls to NotSynchronisedFault, which refuses stratum 0.
    for (const char c : code) {
        if (c < '!' || c > '~') return {};
    }
    return code;
}

std::string NotSynchronisedFault(const NtpHeader& a) {
    if (a.leap == kLeapUnsynchronised) return "The time server's clock is not synchronised (leap indicator 3).";
    // This wording holds only when KissCode has already come back empty for the same answer.
    if (a.stratum == 0) return "The time server's clock is not synchronised (stratum 0, no kiss-o'-death code).";
    if (a.stratum > 15) {
        return "The time server's clock is not synchronised (stratum " + std::to_string(a.stratum) + ").";
    }
    return {};
}

std::string ClockFault(const NtpHeader& a) {
    // Zero means "not set" in an NTP timestamp. It has to be caught in the raw field, because once
    // converted to nanoseconds it would look like an ordinary time.
    if (a.transmit == 0) return "The answer carries no transmit time.";
    if (a.receive == 0) return "The answer carries no receive time.";
    if (a.reference == 0) return "The answer carries no reference time: the server's clock was never set.";
    const double rootDistance = ShortFormatSeconds(a.rootDelay) / 2 + ShortFormatSeconds(a.rootDispersion);
    // The bound itself is refused: a root delay of 0x8000 (0.5 s) and a dispersion of 0xC000 (0.75
    // s) make 0.25 + 0.75 = 1.0 s, which fails.
    if (rootDistance >= kMostRootDistanceSeconds) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "The time server's root distance is %.3f s (root delay / 2 + root dispersion); "
                      "1 s or more is too far from a reference clock to trust.",
                      rootDistance);
        return text;
    }
    if (a.precision < kFinestPrecisionLog2 || a.precision > kCoarsestPrecisionLog2) {
        return "The answer gives a precision of 2^" + std::to_string(a.precision) +
               " s, which no clock has (2^-32 to 1 s).";
    }
    return {};
}

std::string ExchangeFault(const NtpHeader& a, std::int64_t t2UnixNs, std::int64_t t3UnixNs,
                          std::int64_t referenceUnixNs, std::int64_t delayNs) {
    char text[160];
    // Equal times pass here and in the reference check below, as a coarse clock may stamp both
    // events alike.
    if (t3UnixNs < t2UnixNs) {
        std::snprintf(text, sizeof text, "The answer's transmit time is %.6f s before its receive time.",
                      static_cast<double>(t2UnixNs - t3UnixNs) / 1e9);
        return text;
    }
    if (referenceUnixNs > t3UnixNs) {
        std::snprintf(text, sizeof text, "The answer's reference time is %.6f s after its transmit time.",
                      static_cast<double>(referenceUnixNs - t3UnixNs) / 1e9);
        return text;
    }
    // A delay a little below zero is the clocks' own resolution; more is a broken answer.
    const double tolerance = std::max(1e-6, std::ldexp(1.0, a.precision)) * 1e9;
    // The tolerance is in nanoseconds and at least 1000. Precision -20 (about 0.95 us) is raised
    // to that floor, while -10 allows about 976,563 ns below zero. ClockFault's upper limit on
    // precision keeps it to one second at most.
    if (static_cast<double>(delayNs) < -tolerance) {
        std::snprintf(text, sizeof text,
                      "The exchange measures a delay of %.3f ms: the server's times cannot be right.",
                      static_cast<double>(delayNs) / 1e6);
        return text;
    }
    return {};
}

// Dividing by 2^16 is exact in a double: 0x00018000 gives 1.5.
double ShortFormatSeconds(std::uint32_t value) { return std::ldexp(static_cast<double>(value), -16); }

}  // namespace sntp
