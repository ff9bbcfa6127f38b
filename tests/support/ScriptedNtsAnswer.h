#pragma once
// The NTS half of a scripted NTP answer: given the keys of the last key exchange of a
// ScriptedNtsKeServer, it echoes the request's unique identifier and adds an authenticator
// whose plaintext holds one new cookie for the request's cookie and each placeholder, as an
// NTS server does; or it spoils one of those on purpose.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "tests/support/ScriptedNtsKeServer.h"

namespace ntstest {

enum class Spoil { None, NoEcho, WrongId, NoAuthenticator, Tampered, NoCookies, Ntsn };

// The extension fields of a packet after its 48-byte header: type and body.
std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> FieldsOf(const std::vector<std::uint8_t>& packet);

// For UdpReply::finish. The server must outlive the reply.
std::function<void(const std::vector<std::uint8_t>&, std::vector<std::uint8_t>&)> NtsFields(
    const ScriptedNtsKeServer& ke, Spoil spoil);

}  // namespace ntstest
