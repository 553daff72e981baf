#pragma once

// The room server's identities (docs/ONLINE.md "A server for strangers"): ed25519 key pairs in
// NATS's text form (a type letter, the key and a CRC16, in base32) and the signed JSON web
// tokens that tell the server who an operator, an account or a user is and what it may do.
// Every client makes a key pair of its own and gets a user of the rooms' account bound to it,
// so that its inbox is its own.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kel {

enum class NatsKeyType : unsigned char { Operator = 14 << 3, Account = 0, User = 20 << 3 };

struct NatsKey {
    NatsKeyType type = NatsKeyType::User;
    std::array<unsigned char, 32> seed{};
    std::array<unsigned char, 32> publicKey{};
};

// The lobby's account, whose seed anyone may know: a user of it signed by anyone may do
// nothing but ask the rooms' account for a user of its own (kelvaranthos.mint).
inline constexpr std::string_view LobbySeed =
    "SAAN3RBFCBS6LV4OZSADHSP25D6KPQ7DPWAQ7UPBEYNODRTLPH2LFHCQUA";
inline constexpr std::string_view MintSubject = "kelvaranthos.mint";
// Where a minted user's inbox is: this, then its public key.
inline constexpr std::string_view PlayerInboxPrefix = "_INBOX_";

NatsKey NewNatsKey(NatsKeyType type);
std::optional<NatsKey> NatsKeyFromSeed(std::string_view text);
std::string SeedText(const NatsKey& key);
std::string PublicText(const NatsKey& key);
// True for the public key of a user in text form, its CRC right.
bool IsUserPublicKey(std::string_view text);
// The 64-byte signature of `message` by the key.
std::string SignWith(const NatsKey& key, std::string_view message);

// A token issued by `issuer` about `subject` (a public key in text form): `nats` is the JSON
// object of its kind's claims. `issuedAt` and `expires` are Unix seconds; 0 leaves them out,
// so that the same keys give the same account tokens on every server of a cluster.
std::string NatsJwt(const NatsKey& issuer, std::string_view subject, std::string_view name,
                    std::string_view nats, std::int64_t issuedAt = 0, std::int64_t expires = 0);

// What a connection says who it is with: a user's token and the key it is bound to.
struct NatsCredentials {
    std::string jwt;
    NatsKey key;
    std::int64_t expires = 0; // Unix seconds; 0 for a token that does not expire
};

// A user of the account `account` with no bounds, for the server's own side.
NatsCredentials UnboundCredentials(const NatsKey& account, std::string_view name);
// A user of the lobby for the key, signed here with the lobby's public seed.
NatsCredentials LobbyCredentials(const NatsKey& key);

// The keys of a room server, kept in a file its owner alone reads (the operator's, the
// system account's and the rooms' account's seeds, one a line).
struct ServerKeys {
    NatsKey operatorKey;
    NatsKey system;
    NatsKey rooms;
};

// The keys in `path`, made and written there (mode 600) first when the file is empty or
// missing. Gives the reason when it cannot.
std::optional<ServerKeys> ReadServerKeys(const std::string& path, bool make, std::string& failure);

} // namespace kel
