#pragma once

// The keeper's accounts and its minting service (docs/ONLINE.md "A server for strangers").
// The server trusts the operator whose keys the keeper made; the operator's accounts are
// the rooms' (JetStream, the keeper's and the gate's user, every player's) and the lobby's,
// where anyone may sign a user of their own but may do nothing but ask the rooms' account,
// on kelvaranthos.mint, for a user bound to a public key of their own: one whose inbox is
// `_INBOX_<that key>` and no other, with bounds of its own.

#include "platform/online/ConsumerSweep.h"
#include "platform/online/NatsKeys.h"
#include "platform/online/NatsLogin.h"

#include <nats/nats.h>

#include <chrono>
#include <map>

#include <cstdint>
#include <string>
#include <string_view>

namespace kel {

// Per minted user: subscriptions, bytes of one message.
inline constexpr int PlayerSubscriptions = 20;
inline constexpr int PlayerPayloadBytes = 2048;
// Per account: connections of the rooms' (players, keeper, gates) and of the lobby's.
inline constexpr int RoomsConnections = 10000;
inline constexpr int LobbyConnections = 1000;
// Per connection of the lobby, whose users anyone may sign with any bounds: enough to ask for
// a user and hear the answer, too little to use the lobby for anything else.
inline constexpr int LobbySubscriptions = 4;
inline constexpr int LobbyPayloadBytes = 256;
// Users minted a second, and at most at once, by one minting service; and for one address
// (the server tells the service where each request comes from).
inline constexpr double MintsPerSecond = 50;
inline constexpr double MintBurst = 500;
inline constexpr double HostMintsPerSecond = 1;
inline constexpr double HostMintBurst = 100;
// Addresses remembered at most; beyond, those whose bucket is full again are forgotten.
inline constexpr std::size_t MintHosts = 10000;

// What may be taken, filling at `rate` a second up to `most`.
struct MintBucket {
    double tokens = 0;
    std::chrono::steady_clock::time_point filled;
};
bool TakeFrom(MintBucket& bucket, double rate, double most,
              std::chrono::steady_clock::time_point now);

// The server configuration's part that says whom it trusts: the operator, the system
// account and the accounts' tokens. The rooms' account has JetStream's file store when
// `diskBytes` (the server's max_file_store) is more than 0, bounded by the server alone.
std::string AccountsConfig(const ServerKeys& keys, std::int64_t diskBytes);

// A player's user, signed by the rooms' account, for `userKey` (a user's public key), lasting
// `lasts` seconds from `now`.
std::string PlayerJwt(const NatsKey& rooms, const std::string& userKey, std::int64_t now,
                      std::int64_t lasts = MintedUserSeconds);

// Whose bucket a request's address draws on: an IPv4 address's own, an IPv6 address's /64
// network's (a machine may use every address of its /64, as the firewall's rule counts them).
std::string MintHostKey(std::string_view host);

// A minting service: its connection, and buckets of mints, one of them all and one an
// address. A request that finds one empty is refused, so that a flood of requests costs the
// server no signatures and one address cannot keep others from getting users.
struct MintService {
    NatsLogin login;
    NatsKey rooms;
    natsOptions* options = nullptr;
    natsConnection* connection = nullptr;
    natsSubscription* subscription = nullptr;
    // Users a second and at once, in all and for one address: the bounds above, unless the
    // one who runs the server gives more (a benchmark's thousands of clients on one machine).
    double rate = MintsPerSecond;
    double burst = MintBurst;
    double hostRate = HostMintsPerSecond;
    double hostBurst = HostMintBurst;
    MintBucket all{MintBurst, std::chrono::steady_clock::now()};
    std::map<std::string, MintBucket> hosts;
    // How long a user lasts: a day, unless a test wants to see users expire mid-game.
    std::int64_t userSeconds = MintedUserSeconds;
    // Told the address of every user minted (an IPv6 address's /64), for the sweep's bound of
    // an address's consumers.
    MintedAddresses* minted = nullptr;

    MintService() = default;
    MintService(const MintService&) = delete;
    MintService& operator=(const MintService&) = delete;
    ~MintService();
};

// At least `mints` users a second and at once, for one address and in all.
void AllowMints(MintService& service, double mints);

// Serves kelvaranthos.mint on `address` as `keeper` until `service` is gone. Gives the reason
// when it cannot.
std::string StartMint(const std::string& address, const NatsCredentials& keeper,
                      const NatsKey& rooms, MintService& service);

} // namespace kel
