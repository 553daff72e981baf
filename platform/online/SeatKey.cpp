/*
 * Derives Ed25519 key pairs from a seed, signs and checks messages with them, and wraps
 * libsodium's secretbox, SHA-512 and random source as the functions a room's log and seal take. A
 * key keeps its seed, not libsodium's secret key, which is derived for each signature and wiped
 * afterwards. StartSodium has to succeed before the rest is used.
 */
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

// sodium_init gives 1 when libsodium is already running, so calling this again is still true.
bool StartSodium() {
    return sodium_init() >= 0;
}

std::string RandomBytes(std::size_t count) {
    std::string bytes(count, '\0');
    randombytes_buf(bytes.data(), count);
    return bytes;
}

std::optional<SeatKey> SeatKeyFromSeed(const std::string& seed) {
    // libsodium reads a fixed number of bytes from the bare pointer, so a shorter seed would be
    // read past its end.
    if (seed.size() != crypto_sign_SEEDBYTES) {
        return std::nullopt;
    }
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secret[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(publicKey, secret, Bytes(seed));
    // Unlike a plain memset of a buffer that is not used again, this wipe is not optimised away.
    sodium_memzero(secret, sizeof secret);
    return SeatKey{seed, std::string(reinterpret_cast<const char*>(publicKey), sizeof publicKey)};
}

SeatKey NewSeatKey() {
    // The optional always holds a key here, as the seed is made with the one size that is
    // accepted.
    return *SeatKeyFromSeed(RandomBytes(crypto_sign_SEEDBYTES));
}

// Uses only `key.seed`, which must have the full seed size: it is not checked again here.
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
    // The sizes are compared first, since the verification reads both through pointers without
    // lengths.
    return publicKey.size() == crypto_sign_PUBLICKEYBYTES &&
           signature.size() == crypto_sign_BYTES &&
           crypto_sign_verify_detached(Bytes(signature), Bytes(message), message.size(),
                                       Bytes(publicKey)) == 0;
}

SignMessage Signer(const SeatKey& key) {
    // The key is captured by value, so the function may outlive the caller's key and carries a
    // copy of the seed.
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

SealPrimitives SodiumSeal() {
    SealPrimitives box;
    box.sha512 = [](std::string_view bytes) {
        std::string digest(crypto_hash_sha512_BYTES, '\0');
        crypto_hash_sha512(reinterpret_cast<unsigned char*>(digest.data()), Bytes(bytes),
                           bytes.size());
        return digest;
    };
    box.seal = [](std::string_view key, std::string_view nonce, std::string_view message) {
        // The tag adds 16 bytes: a message of 100 seals to 116. The nonce is not in the result, so
        // whoever opens it must have it too.
        std::string sealed(message.size() + crypto_secretbox_MACBYTES, '\0');
        crypto_secretbox_easy(reinterpret_cast<unsigned char*>(sealed.data()), Bytes(message),
                              message.size(), Bytes(nonce), Bytes(key));
        return sealed;
    };
    box.open = [](std::string_view key, std::string_view nonce,
                  std::string_view sealed) -> std::optional<std::string> {
        // Also keeps the subtraction below from wrapping round: 10 sealed bytes less a tag of 16
        // would ask for a huge string. Exactly 16 is an empty message.
        if (key.size() != crypto_secretbox_KEYBYTES ||
            nonce.size() != crypto_secretbox_NONCEBYTES ||
            sealed.size() < crypto_secretbox_MACBYTES) {
            return std::nullopt;
        }
        std::string message(sealed.size() - crypto_secretbox_MACBYTES, '\0');
        // Fails when the tag does not match, from another key or nonce or changed bytes; no part
        // of the message is then returned.
        if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(message.data()),
                                       Bytes(sealed), sealed.size(), Bytes(nonce),
                                       Bytes(key)) != 0) {
            return std::nullopt;
        }
        return message;
    };
    box.random = [](std::size_t count) { return RandomBytes(count); };
    return box;
}

} // namespace kel
