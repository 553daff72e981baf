#pragma once

// A seat's key pair, natively with libsodium. Only the 32-byte seed is kept (the page keeps
// the same seed and derives the same pair with tweetnacl's nacl.sign.keyPair.fromSeed).

#include "online/RoomClient.h"
#include "online/RoomLog.h"
#include "online/RoomSeal.h"

#include <optional>
#include <string>

namespace kel {

struct SeatKey {
    std::string seed;      // secret: never leaves this machine
    std::string publicKey; // 32 bytes
};

// False when libsodium cannot start (no source of randomness).
bool StartSodium();
std::string RandomBytes(std::size_t count);
SeatKey NewSeatKey();
std::optional<SeatKey> SeatKeyFromSeed(const std::string& seed);
std::string Sign(const SeatKey& key, std::string_view message);
bool VerifyEd25519(std::string_view publicKey, std::string_view message,
                   std::string_view signature);

// The functions the room's log asks for.
SignMessage Signer(const SeatKey& key);
VerifySignature Verifier();
SeatIdentity IdentityOf(const SeatKey& key);
// NaCl's secretbox and SHA-512 for sealing a room's lines (online/RoomSeal.h).
SealPrimitives SodiumSeal();
// A room code from the system's random source.
std::optional<std::string> NewRoomCode();

} // namespace kel
