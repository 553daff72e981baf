#pragma once

// A room's log: the messages on its subject, in the order the server keeps them, and what a
// client makes of them. Nothing here does input or output, so the page's WebAssembly build
// uses the same code as the native program.
//
// Every message is one line of printable ASCII (32-126), at most MaxRoomLineBytes long:
//
//   ROOM VERSION                      the first message: the room was made by VERSION
//   KIND SEAT INDEX SIGNATURE PAYLOAD every other message, signed by a seat's key
//
// KIND is CLAIM, KEYS or DIGEST; SEAT is 1 to 4; INDEX is a whole number without leading
// zeros; SIGNATURE is the 64 bytes of an Ed25519 signature in base64url without padding (86
// characters); PAYLOAD is the rest of the line after one space, and may be empty:
//   CLAIM SEAT 0 SIG PUBLICKEY   the seat is taken by the owner of PUBLICKEY (32 bytes,
//                                base64url, 43 characters), who signs it: the first valid
//                                claim of a seat wins
//   KEYS SEAT N SIG TEXT         the N-th line of keys of the game (counted from 0), typed
//                                at SEAT's prompt, in the key-file form of the journal
//                                without the Enter that ends it
//   DIGEST SEAT N SIG HEX        the seat's digest of the game record at the prompt after
//                                N lines of keys (16 small hex digits)
// The signed message is "kelvaranthos room CODE\n" followed by the line without its
// signature ("KIND SEAT INDEX PAYLOAD"), so that a line cannot be carried into another room,
// to another seat or to another place in the game.
//
// Signatures are plain Ed25519 (RFC 8032): natively libsodium's crypto_sign_detached and
// crypto_sign_verify_detached; on the page, the same bytes verify with tweetnacl
// (nacl.sign.detached.verify, npm tweetnacl pinned at 1.0.3) or WebCrypto's "Ed25519" where
// the browser has it. A seat's secret is the 32-byte seed of its key pair
// (crypto_sign_seed_keypair, nacl.sign.keyPair.fromSeed), so both sides keep the same thing.
// This room only asks for a function that checks a signature, so the page can hand it one
// that calls into JavaScript.
//
// What counts: the first message must be ROOM of this program's version, or the client
// cannot follow. A line that is not well formed, or not signed by the seat's owner (and a
// claim not signed by the key it names), counts for nothing, and so does every line of a seat
// beyond the game's number of players once it is known. A line signed by the seat's owner that
// this client cannot read (an unknown kind, keys it cannot parse, a bad digest) counts for
// nothing either, and is said: the room was made by this version (its first line says so), so
// only a program bent on stopping the game writes such a line, and whoever claims a seat the
// game never uses could. A digest of its own at some line that differs
// from another seat's and agrees with none means its game has parted from the others': it
// cannot follow either (the verdict waits for the other seats' digests, or three lines).

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kel {

inline constexpr std::size_t MaxRoomLineBytes = 1024;
inline constexpr int RoomSeats = 4;
inline constexpr std::size_t PublicKeyBytes = 32;
inline constexpr std::size_t SignatureBytes = 64;

// Checks an Ed25519 signature: raw public key (32 bytes), the message, raw signature (64).
using VerifySignature = std::function<bool(std::string_view publicKey, std::string_view message,
                                           std::string_view signature)>;
// Signs a message with the seat's secret, giving the raw 64-byte signature.
using SignMessage = std::function<std::string(std::string_view message)>;

std::string Base64Url(std::string_view bytes);
// Strict: only the characters of base64url, no padding, no left-over bits.
std::optional<std::string> FromBase64Url(std::string_view text);

struct SignedLine {
    std::string kind;
    int seat = 0;
    std::int64_t index = 0;
    std::string signature; // raw bytes
    std::string payload;
};

// A well-formed signed line, or nothing. Never reads beyond `bytes`.
std::optional<SignedLine> ParseSignedLine(std::string_view bytes);
std::string EncodeSignedLine(const SignedLine& line);
// The message that the signature covers.
std::string SignedText(const std::string& code, const SignedLine& line);

std::string RoomMadeLine(std::string_view version);
std::string ClaimLine(const std::string& code, int seat, std::string_view publicKey,
                      const SignMessage& sign);
std::string KeysLine(const std::string& code, int seat, std::int64_t index,
                     const std::vector<std::string>& keys, const SignMessage& sign);
std::string DigestLine(const std::string& code, int seat, std::int64_t index, std::uint64_t digest,
                       const SignMessage& sign);

// The keys of a line's text (without its Enter), or nothing for text that is not the keys of
// one line: a bad escape, an Enter inside, or a break key, which would end every client's game.
std::optional<std::vector<std::string>> KeysOfLineText(std::string_view text);

struct KeyLine {
    int seat = 0;
    std::int64_t index = 0;
    std::vector<std::string> keys; // without the Enter
};

struct RoomState {
    std::string code;
    std::string version; // this program's
    std::int64_t linesRead = 0;
    bool made = false;                              // the first line was read and is ours
    std::array<std::string, RoomSeats + 1> owner{}; // public key by seat, 1 to 4
    std::deque<KeyLine> waiting;                    // signed key lines not yet taken
    std::int64_t taken = 0;                         // key lines the game has read
    std::map<std::int64_t, std::array<std::optional<std::uint64_t>, RoomSeats + 1>> digests;
    std::map<std::int64_t, std::uint64_t> ownDigests;
    int self = 0;             // the seat this client plays (its digests are its own); 0: none
    int players = 0;          // the game's number of players; 0 until the game has read it
    std::int64_t ignored = 0; // lines that count for nothing
    std::string problem;      // why this client cannot follow the room; empty while it can
    std::string notice;       // the last thing the players should hear of the room; empty: none
};

RoomState NewRoomState(const std::string& code, const std::string& version);

// Reads the next message of the log. Once there is a problem, nothing more is read.
void ReadRoomLine(RoomState& room, std::string_view bytes, const VerifySignature& verify);

// The keys for the game's next line, which it waits for at `seat`'s prompt: the first
// waiting line of that seat and of the next index. Lines passed over on the way (of another
// seat, of another index) are dropped, and so every client, reading the same log through the
// same game, takes the same lines. Nothing while the line has not come yet.
std::optional<KeyLine> TakeKeyLine(RoomState& room, int seat);

// This client's own digest at the prompt after `index` lines, compared with the others'.
void NoteOwnDigest(RoomState& room, std::int64_t index, std::uint64_t digest);

// The seat owned by `publicKey`, the lowest if several; 0 when none.
int SeatOf(const RoomState& room, std::string_view publicKey);
// Whether the game has the seat: every seat until it has read its number of players. A seat
// beyond them, claimed or not, counts for nothing.
bool SeatInGame(const RoomState& room, int seat);
// The lowest seat of the game without an owner; 0 when all are taken.
int FirstFreeSeat(const RoomState& room);

} // namespace kel
