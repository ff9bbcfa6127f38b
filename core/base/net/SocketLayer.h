#pragma once
// The system's socket layer is started with the first network component of the process
// and stopped with the last.

#include <cstddef>

namespace net {

// Held by every network component for its whole life. The constructor raises
// EIdStackInitializationFailed, with the cause's message, when the layer cannot start.
class SocketLayerUser {
public:
    SocketLayerUser();
    ~SocketLayerUser();
    SocketLayerUser(const SocketLayerUser&) = delete;
    SocketLayerUser& operator=(const SocketLayerUser&) = delete;
};

// How many components hold the layer now.
std::size_t SocketLayerUsers();

}  // namespace net
