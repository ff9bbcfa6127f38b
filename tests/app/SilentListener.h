#pragma once
// A second "server" at 127.0.0.2 on a given port that never answers: it only lets
// connections queue, and counts them. One file per system (silent_listener_*.cpp).

#include <cstddef>
#include <cstdint>
#include <vector>

class SilentListener {
public:
    explicit SilentListener(std::uint16_t port);
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    bool Ok() const { return ok_; }
    // Connections made to it so far.
    std::size_t Connections();

private:
    std::intptr_t socket_ = -1;
    bool ok_ = false;
    std::vector<std::intptr_t> accepted_;
};
