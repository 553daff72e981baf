#pragma once

// What keeps a room's code secret on a server that strangers share: the room's subject and
// its lines say nothing to whoever does not hold the code.
//
// From the code comes a secret, by SHA-512 applied RoomSecretRounds times to
// "kelvaranthos room CODE": the room's subject is "kelvaranthos.room." followed by 32 small
// hex digits of SHA-512("subject" + secret), and its lines are sealed with the first 32 bytes
// of SHA-512("key" + secret), each with a random 24-byte nonce, in XSalsa20-Poly1305 (NaCl's
// secretbox: libsodium's crypto_secretbox_easy natively, tweetnacl's nacl.secretbox on the
// page, the same bytes). A message is the base64url (no padding) of the nonce followed by the
// box. So a stranger who lists every subject or reads every inbox learns neither a code nor a
// line, and can find a code only by trying codes, each costing the rounds (2^43 codes).
//
// The primitives come from the platform; everything else is here, for both builds.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kel {

inline constexpr int RoomSecretRounds = 16384;
inline constexpr std::size_t SealKeyBytes = 32;
inline constexpr std::size_t SealNonceBytes = 24;
inline constexpr std::size_t SealMacBytes = 16;

struct SealPrimitives {
    std::function<std::string(std::string_view bytes)> sha512; // 64 bytes
    // The box (MAC, then the message enciphered) of `message`.
    std::function<std::string(std::string_view key, std::string_view nonce,
                              std::string_view message)>
        seal;
    // The message of a box, or nothing when the box was not sealed with `key` and `nonce`.
    std::function<std::optional<std::string>(std::string_view key, std::string_view nonce,
                                             std::string_view box)>
        open;
    std::function<std::string(std::size_t count)> random;
};

struct RoomSecret {
    std::string subject;
    std::string key; // SealKeyBytes
};

RoomSecret DeriveRoomSecret(const SealPrimitives& box, const std::string& code);
std::string SealLine(const SealPrimitives& box, const RoomSecret& room, std::string_view line);
// The line, or nothing for a message that was not sealed with the room's key.
std::optional<std::string> OpenLine(const SealPrimitives& box, const RoomSecret& room,
                                    std::string_view message);

// The longest message a line of MaxRoomLineBytes is sealed into.
std::size_t MaxSealedLineBytes();

} // namespace kel
