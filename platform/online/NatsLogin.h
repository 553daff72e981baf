#pragma once

// How a connection to the room server says who it is (platform/online/NatsKeys.h): with a
// user's token and its key, and for a player, by asking the server's minting service for a
// user of its own through the lobby first.

#include "platform/online/NatsKeys.h"

#include <nats/nats.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kel {

// How long a minted user lasts; a client asks for another before it is over.
inline constexpr std::int64_t MintedUserSeconds = 24 * 3600;
inline constexpr std::int64_t MintAgainSeconds = 3600;

struct NatsLogin {
    NatsCredentials credentials;
    // The servers to ask for a new user when this one is about to expire; none for a user
    // that does not.
    std::vector<std::string> lobby;
};

// The options say who the connection is with `login`, which must outlive them. Every
// connection and reconnection signs the server's nonce with its key, asking for a new user
// first when this one is about to expire.
natsStatus UseLogin(natsOptions* options, NatsLogin& login);

// New options for the servers of `urls`, tried in their order (libnats copies the URLs).
natsStatus OptionsForServers(natsOptions*& options, const std::vector<std::string>& urls);

// natsConnection_Connect as the options' user. libnats 3.4.1 sends the signature of the
// server's nonce wrongly when its first byte is zero, and the server refuses the link (one in
// 256): a new link has a new nonce, so a refused one is tried again a few times. (A link
// lost later is tried again by libnats itself.)
natsStatus ConnectSigned(natsConnection** connection, natsOptions* options);

// A user of the rooms' account bound to `key`, minted by the server (one of `urls`) for a
// lobby's user: in `minted`. Gives the reason when it cannot.
std::string MintUser(const std::vector<std::string>& urls, const NatsKey& key,
                     NatsCredentials& minted);

// How long a token lasts, its expiry less the time it was issued; 0 when it says neither.
std::int64_t NatsJwtLife(std::string_view jwt);

// A player's login: a new key and a user minted for it. Gives the reason when it cannot.
std::string MintPlayer(const std::vector<std::string>& urls, NatsLogin& login);
// The inbox prefix of a minted user: the only inboxes it may read.
std::string InboxPrefixOf(const NatsCredentials& credentials);

} // namespace kel
