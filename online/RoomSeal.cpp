#include "online/RoomSeal.h"

#include "online/RoomCode.h"
#include "online/RoomLog.h"

namespace kel {

namespace {

std::string Hex(std::string_view bytes) {
    constexpr std::string_view Digits = "0123456789abcdef";
    std::string text;
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        text += Digits[value >> 4];
        text += Digits[value & 15u];
    }
    return text;
}

} // namespace

RoomSecret DeriveRoomSecret(const SealPrimitives& box, const std::string& code) {
    std::string secret = "kelvaranthos room " + code;
    for (int round = 0; round < RoomSecretRounds; ++round) {
        secret = box.sha512(secret);
    }
    constexpr std::size_t SubjectBytes = 16;
    return RoomSecret{std::string(RoomSubjectPrefix) +
                          Hex(box.sha512("subject" + secret).substr(0, SubjectBytes)),
                      box.sha512("key" + secret).substr(0, SealKeyBytes)};
}

std::string SealLine(const SealPrimitives& box, const RoomSecret& room, std::string_view line) {
    const std::string nonce = box.random(SealNonceBytes);
    return Base64Url(nonce + box.seal(room.key, nonce, line));
}

std::optional<std::string> OpenLine(const SealPrimitives& box, const RoomSecret& room,
                                    std::string_view message) {
    if (message.size() > MaxSealedLineBytes()) {
        return std::nullopt;
    }
    const auto bytes = FromBase64Url(message);
    if (!bytes || bytes->size() < SealNonceBytes + SealMacBytes) {
        return std::nullopt;
    }
    const std::string_view all(*bytes);
    return box.open(room.key, all.substr(0, SealNonceBytes), all.substr(SealNonceBytes));
}

std::size_t MaxSealedLineBytes() {
    const std::size_t bytes = SealNonceBytes + SealMacBytes + MaxRoomLineBytes;
    return (bytes * 4 + 2) / 3;
}

} // namespace kel
