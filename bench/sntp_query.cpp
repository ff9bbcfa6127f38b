// One SNTP query as a whole process, printing what sntp prints, for timing beside it.
// sntp_query HOST [PORT]        Never sets the clock.

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "core/protocols/sntp/SntpClient.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s HOST [PORT]\n", argv[0]);
        return 2;
    }
    sntp::TSntpClient client;
    client.SetHost(argv[1]);
    if (argc > 2) client.SetPort(static_cast<std::uint16_t>(std::atoi(argv[2])));
    try {
        const sntp::SntpResult r = client.Query();
        std::printf("%+.9f +/- %.9f %s s%d\n", r.OffsetSeconds(), r.DelaySeconds() / 2, r.server.c_str(), r.stratum);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
