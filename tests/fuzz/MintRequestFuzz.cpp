// Any bytes as the body of a request for a user (what a stranger in the lobby sends the gate's
// minting service), and as a seed. Nothing may crash; a body taken for a user's public key is
// 56 symbols of base32 beginning with U; a seed taken is of a known type, its public key is a
// user's only for a user's seed, and its seed written again is read back as the same key.

#include "platform/online/NatsKeys.h"

#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = sodium_init() >= 0;
    Require(started);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (kel::IsUserPublicKey(text)) {
        Require(text.size() == 56 && text[0] == 'U');
        Require(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567") ==
                std::string_view::npos);
    }
    if (const auto key = kel::NatsKeyFromSeed(text)) {
        Require(key->type == kel::NatsKeyType::User || key->type == kel::NatsKeyType::Account ||
                key->type == kel::NatsKeyType::Operator);
        const std::string publicKey = kel::PublicText(*key);
        Require(kel::IsUserPublicKey(publicKey) == (key->type == kel::NatsKeyType::User));
        const auto again = kel::NatsKeyFromSeed(kel::SeedText(*key));
        Require(again && kel::PublicText(*again) == publicKey);
    }
    return 0;
}
