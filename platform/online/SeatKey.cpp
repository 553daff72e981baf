#include "platform/online/SeatKey.h"

#include "online/RoomCode.h"

#include <sodium.h>

#include <span>

namespace kel {

namespace {

const unsigned char* Bytes(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

} // namespace

bool StartSodium() {
    return sodium_init() >= 0;
}

std::string RandomBytes(std::size_t count) {
    std::string bytes(count, '\0');
    randombytes_buf(bytes.data(), count);
    return bytes;
}

std::optional<SeatKey> SeatKeyFromSeed(const std::string& seed) {
    if (seed.size() != crypto_sign_SEEDBYTES) {
        return std::nullopt;
    }
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secret[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(publicKey, secret, Bytes(seed));
    sodium_memzero(secret, sizeof secret);
    return SeatKey{seed, std::string(reinterpret_cast<const char*>(publicKey), sizeof publicKey)};
}

SeatKey NewSeatKey() {
    return *SeatKeyFromSeed(RandomBytes(crypto_sign_SEEDBYTES));
}

std::string Sign(const SeatKey& key, std::string_view message) {
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secret[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(publicKey, secret, Bytes(key.seed));
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, Bytes(message), message.size(), secret);
    sodium_memzero(secret, sizeof secret);
    return std::string(reinterpret_cast<const char*>(signature), sizeof signature);
}

bool VerifyEd25519(std::string_view publicKey, std::string_view message,
                   std::string_view signature) {
    return publicKey.size() == crypto_sign_PUBLICKEYBYTES &&
           signature.size() == crypto_sign_BYTES &&
           crypto_sign_verify_detached(Bytes(signature), Bytes(message), message.size(),
                                       Bytes(publicKey)) == 0;
}

SignMessage Signer(const SeatKey& key) {
    return [key](std::string_view message) { return Sign(key, message); };
}

VerifySignature Verifier() {
    return VerifyEd25519;
}

SeatIdentity IdentityOf(const SeatKey& key) {
    return SeatIdentity{key.publicKey, Signer(key)};
}

std::optional<std::string> NewRoomCode() {
    const std::string random = RandomBytes(64);
    return RoomCodeFromBytes(
        std::span(reinterpret_cast<const std::uint8_t*>(random.data()), random.size()));
}

} // namespace kel
