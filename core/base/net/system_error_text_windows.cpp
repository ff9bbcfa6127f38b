// On Windows the codes are the system's own: their texts are the ones of SocketErrorText,
// as one clause.
#include "core/base/net/SocketError.h"

namespace net {

std::string SystemErrorText(std::int32_t code) {
    std::string text = SocketErrorText(code);
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

}  // namespace net
