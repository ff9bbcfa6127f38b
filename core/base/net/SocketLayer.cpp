#include "core/base/net/SocketLayer.h"

#include <mutex>
#include <string>

#include "core/base/net/IdException.h"
#include "core/base/net/SocketApi.h"

namespace net {
namespace {

// Components may live on different threads even though each is used by one.
std::mutex g_mutex;
std::size_t g_users = 0;

}  // namespace

SocketLayerUser::SocketLayerUser() {
    std::lock_guard lock(g_mutex);
    if (g_users == 0) {
        std::string why;
        if (sock::StartLayer(why) != 0) throw EIdStackInitializationFailed(why);
    }
    ++g_users;
}

SocketLayerUser::~SocketLayerUser() {
    std::lock_guard lock(g_mutex);
    if (--g_users == 0) sock::StopLayer();
}

std::size_t SocketLayerUsers() {
    std::lock_guard lock(g_mutex);
    return g_users;
}

}  // namespace net
