/*
 * Turns a room's code into a subject, a sealing key and a write key, seals and opens lines with
 * them, and translates between the subjects of room, gate, keys and digests. A sender goes from
 * DeriveRoomSecret to GateMessage; the gate checks that with PassedByGate and picks the target
 * with LinesSubjectOfGate; a reader ends at OpenLine. Nothing is kept between calls, and malformed
 * input gives an empty string or nothing.
 */
#include "online/RoomSeal.h"

#include "online/RoomCode.h"
#include "online/RoomLog.h"

namespace kel {

namespace {

std::string Hex(std::string_view bytes) {
    constexpr std::string_view Digits = "0123456789abcdef";
    std::string text;
    for (const char byte : bytes) {
        // Where char is signed, a byte from 0x80 up would be negative and index outside Digits;
        // 0xa7 must give "a7".
        const auto value = static_cast<unsigned char>(byte);
        text += Digits[value >> 4];
        text += Digits[value & 15u];
    }
    return text;
}

constexpr std::size_t SubjectBytes = 16;

std::string SubjectDigits(const SealPrimitives& box, std::string_view write) {
    return Hex(box.sha512(write).substr(0, SubjectBytes));
}

// Capital digits are refused, so a room has one spelling only.
bool IsSubjectDigits(std::string_view text) {
    return text.size() == 2 * SubjectBytes &&
           text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// "kelvaranthos.room.D.DIGITS": the digits' first again as a token of its own, which the
// room's stream is chosen by (online/RoomCode.h).
std::string RoomSubjectOfDigits(std::string_view digits) {
    // Digits "3f..." give "3.3f..." after the prefix. The digits must not be empty, since the
    // first is read unchecked.
    return std::string(RoomSubjectPrefix) + digits[0] + "." + std::string(digits);
}

// The digits of a room's subject; empty for any other subject.
std::string_view DigitsOfRoom(std::string_view roomSubject) {
    // The 2 counts the lone digit and its dot. The result is a view into the argument, which must
    // outlive it.
    if (!roomSubject.starts_with(RoomSubjectPrefix) ||
        roomSubject.size() != RoomSubjectPrefix.size() + 2 + 2 * SubjectBytes) {
        return {};
    }
    const std::string_view digits = roomSubject.substr(RoomSubjectPrefix.size() + 2);
    // Rebuilding the subject catches a first token that disagrees with the digits, such as
    // "4.3f...".
    if (!IsSubjectDigits(digits) || RoomSubjectOfDigits(digits) != roomSubject) {
        return {};
    }
    return digits;
}

} // namespace

RoomSecret DeriveRoomSecret(const SealPrimitives& box, const std::string& code) {
    std::string secret = "kelvaranthos room " + code;
    for (int round = 0; round < RoomSecretRounds; ++round) {
        // Each round hashes the raw bytes of the last. Changing the text or the number of rounds
        // moves every code to another subject and other keys.
        secret = box.sha512(secret);
    }
    // The labels "write" and "key" keep the two keys apart: the gate sees the write key, and it
    // does not yield the sealing key.
    const std::string write = box.sha512("write" + secret).substr(0, SealKeyBytes);
    return RoomSecret{RoomSubjectOfDigits(SubjectDigits(box, write)),
                      box.sha512("key" + secret).substr(0, SealKeyBytes), write};
}

std::string SealLine(const SealPrimitives& box, const RoomSecret& room, std::string_view line) {
    // A new nonce for each call; it travels in front of the box because OpenLine needs it.
    const std::string nonce = box.random(SealNonceBytes);
    return Base64Url(nonce + box.seal(room.key, nonce, line));
}

std::optional<std::string> OpenLine(const SealPrimitives& box, const RoomSecret& room,
                                    std::string_view message) {
    if (message.size() > MaxSealedLineBytes()) {
        return std::nullopt;
    }
    const auto bytes = FromBase64Url(message);
    // An empty line still takes 40 bytes, nonce and MAC; anything shorter could not be split
    // below.
    if (!bytes || bytes->size() < SealNonceBytes + SealMacBytes) {
        return std::nullopt;
    }
    const std::string_view all(*bytes);
    return box.open(room.key, all.substr(0, SealNonceBytes), all.substr(SealNonceBytes));
}

std::size_t MaxSealedLineBytes() {
    const std::size_t bytes = SealNonceBytes + SealMacBytes + MaxRoomLineBytes;
    // Unpadded base64url length, rounded up: 24 + 16 + 1024 = 1064 bytes, and (4256 + 2) / 3 =
    // 1419 characters.
    return (bytes * 4 + 2) / 3;
}

std::string GateMessage(const SealPrimitives& box, const RoomSecret& room, std::string_view line) {
    // Base64url has no space, so the first space in the message ends the write key.
    return Base64Url(room.write) + " " + SealLine(box, room, line);
}

std::string GateSubject(std::string_view roomSubject) {
    const std::string_view digits = DigitsOfRoom(roomSubject);
    return digits.empty() ? std::string() : std::string(RoomGatePrefix) + std::string(digits);
}

std::string RoomSubjectOfGate(std::string_view gateSubject) {
    if (!gateSubject.starts_with(RoomGatePrefix) ||
        !IsSubjectDigits(gateSubject.substr(RoomGatePrefix.size()))) {
        return {};
    }
    return RoomSubjectOfDigits(gateSubject.substr(RoomGatePrefix.size()));
}

namespace {
constexpr std::string_view KeysToken = ".keys";
constexpr std::string_view DigestsToken = ".digests";
} // namespace

std::string KeysSubject(std::string_view roomSubject) {
    return std::string(roomSubject) + std::string(KeysToken);
}

std::string DigestsSubject(std::string_view roomSubject) {
    return std::string(roomSubject) + std::string(DigestsToken);
}

LinesSubject RoomOfLines(std::string_view linesSubject) {
    for (const auto& [token, digests] : {std::pair{KeysToken, false}, {DigestsToken, true}}) {
        if (linesSubject.ends_with(token)) {
            const std::string_view room =
                linesSubject.substr(0, linesSubject.size() - token.size());
            // GateSubject serves as the test that what precedes the token is a well-formed room
            // subject.
            if (!GateSubject(room).empty()) {
                return LinesSubject{std::string(room), digests};
            }
        }
    }
    return {};
}

std::string LinesSubjectOfGate(std::string_view gateSubject, bool digest) {
    const std::string room = RoomSubjectOfGate(gateSubject);
    if (room.empty()) {
        return {};
    }
    return digest ? DigestsSubject(room) : KeysSubject(room);
}

std::optional<std::string> PassedByGate(const SealPrimitives& box, std::string_view gateSubject,
                                        std::string_view message) {
    const std::size_t space = message.find(' ');
    const std::string room = RoomSubjectOfGate(gateSubject);
    // The missing space is tested before the subtraction, which would otherwise count from npos.
    if (room.empty() || space == std::string_view::npos ||
        message.size() - space - 1 > MaxSealedLineBytes()) {
        return std::nullopt;
    }
    const auto write = FromBase64Url(message.substr(0, space));
    if (!write || write->size() != SealKeyBytes ||
        SubjectDigits(box, *write) != DigitsOfRoom(room)) {
        return std::nullopt;
    }
    // The sealed part is passed on unopened, as the gate has no sealing key; whether it is a real
    // line shows only in OpenLine.
    return std::string(message.substr(space + 1));
}

} // namespace kel
