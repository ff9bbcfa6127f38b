#pragma once
// How many NTS cookies a client keeps and how long one may be, as chrony bounds them. A
// request carries one cookie and as many placeholders of its length as make the supply up
// again, so with these bounds no request is longer than about 2.2 KB, whatever a server sends.

#include <cstddef>

namespace nts {

// The most cookies kept for a server, from the key exchange and from the answers after it.
constexpr std::size_t kCookiesWanted = 8;
// The longest cookie taken; a longer one is passed over (see ParseKeReply, VerifyNtsReply).
constexpr std::size_t kMaxCookieBytes = 256;

}  // namespace nts
