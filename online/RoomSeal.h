#pragma once

// What keeps a room's code secret on a server that strangers share: the room's subject and
// its lines say nothing to whoever does not hold the code.
//
// From the code comes a secret, by SHA-512 applied RoomSecretRounds times to
// "kelvaranthos room CODE", and from it the room's write key, the first 32 bytes of
// SHA-512("write" + secret): the room's subject is "kelvaranthos.room." followed by 32 small
// hex digits of SHA-512(write key), the first of them before as a token of its own (the room's
// stream, online/RoomCode.h), and its lines are sealed with the first 32 bytes
// of SHA-512("key" + secret), each with a random 24-byte nonce, in XSalsa20-Poly1305 (NaCl's
// secretbox: libsodium's crypto_secretbox_easy natively, tweetnacl's nacl.secretbox on the
// page, the same bytes). A message is the base64url (no padding) of the nonce followed by the
// box. So a stranger who lists every subject or reads every inbox learns neither a code nor a
// line, and can find a code only by trying codes, each costing the rounds (2^43 codes).
//
// Clients do not publish on the rooms' subjects: they send each message to the server's gate
// ("kelvaranthos.gate." and the room's hex digits) as the base64url of the write key, a space
// and the sealed line. The gate (kelvaranthos-keeper --gate) publishes the sealed line on the
// room's subject only when the write key's digest is the subject's, so that nobody without the
// code writes into a room, not even one whose subject he has listed.
//
// A room's log is on two subjects of the stream below the room's: "ROOM.keys" holds the room's
// first line, the claims and the keys lines, each published with the expected last sequence of
// that subject alone (so that a line sent again after a lost answer, or a line that another
// client's came before, is refused and the order holds across a leader change); "ROOM.digests"
// holds the digests, published after whatever came, which so can never refuse a keys line. A
// client follows each with an ordered consumer of its own (JetStream 2.9 is slow to make one of
// a wildcard filter). The gate has one subject a room; a message with the header
// GateDigestHeader goes to the digests.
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
    std::string key;   // SealKeyBytes
    std::string write; // SealKeyBytes
};

inline constexpr std::string_view RoomGatePrefix = "kelvaranthos.gate.";

RoomSecret DeriveRoomSecret(const SealPrimitives& box, const std::string& code);
std::string SealLine(const SealPrimitives& box, const RoomSecret& room, std::string_view line);
// The line, or nothing for a message that was not sealed with the room's key.
std::optional<std::string> OpenLine(const SealPrimitives& box, const RoomSecret& room,
                                    std::string_view message);

// The longest message a line of MaxRoomLineBytes is sealed into.
std::size_t MaxSealedLineBytes();

// The line sealed and given the room's write key, for the gate.
std::string GateMessage(const SealPrimitives& box, const RoomSecret& room, std::string_view line);
// The gate's subject of a room's subject, and the other way; empty for any other subject.
std::string GateSubject(std::string_view roomSubject);
std::string RoomSubjectOfGate(std::string_view gateSubject);
// A room's subjects of keys and of digests, from the room's subject; and the room's subject of
// either (empty for any other subject), with whether it is the digests'.
inline constexpr std::string_view GateDigestHeader = "Kelvaranthos-Digest";
std::string KeysSubject(std::string_view roomSubject);
std::string DigestsSubject(std::string_view roomSubject);
struct LinesSubject {
    std::string room;
    bool digests = false;
};
LinesSubject RoomOfLines(std::string_view linesSubject);
// Where the gate publishes a message on `gateSubject`: the room's keys subject, or its digests
// subject for a message that says it holds a digest; empty for any other subject.
std::string LinesSubjectOfGate(std::string_view gateSubject, bool digest);
// What the gate publishes on the room's subject of `gateSubject`: the sealed line of a
// message whose write key is the room's; nothing otherwise.
std::optional<std::string> PassedByGate(const SealPrimitives& box, std::string_view gateSubject,
                                        std::string_view message);

} // namespace kel
