/*
 * Logs connections in to NATS with a signed user token, and gets such tokens from the server's
 * gate. MintPlayer makes a key and has MintUser ask for a token for it, over a short connection as
 * a lobby user. UseLogin then ties the login to a connection's options, and the client library
 * calls back for the token and for a signature of the server's nonce when it connects. A token
 * about to expire is replaced there, for the same key.
 */
#include "platform/online/NatsLogin.h"

#include "online/RoomLog.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace kel {

namespace {

std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Run by the client library when it connects or reconnects, so a renewal makes it wait for
// MintUser. The library frees the copy it is given.
natsStatus OnUserJwt(char** jwt, char**, void* closure) {
    auto& login = *static_cast<NatsLogin*>(closure);
    // Without lobby servers or an expiry there is nothing to renew. MintUser's own lobby login has
    // an expiry of 0, so its connection does not mint in turn.
    if (!login.lobby.empty() && login.credentials.expires != 0 &&
        Now() > login.credentials.expires - MintAgainSeconds) {
        NatsCredentials again;
        // When this fails the old token is still offered, and the next connection tries again.
        if (MintUser(login.lobby, login.credentials.key, again).empty()) {
            login.credentials = again;
        }
    }
    *jwt = strdup(login.credentials.jwt.c_str());
    return *jwt == nullptr ? NATS_NO_MEMORY : NATS_OK;
}

natsStatus OnSignNonce(char**, unsigned char** signature, int* length, const char* nonce,
                       void* closure) {
    const auto& login = *static_cast<const NatsLogin*>(closure);
    // The signature is 64 raw bytes that may contain zeros, hence the memcpy and the separate
    // length. The library frees the buffer, so it must come from malloc.
    const std::string signed_ = SignWith(login.credentials.key, nonce);
    *signature = static_cast<unsigned char*>(std::malloc(signed_.size()));
    if (*signature == nullptr) {
        return NATS_NO_MEMORY;
    }
    std::memcpy(*signature, signed_.data(), signed_.size());
    *length = static_cast<int>(signed_.size());
    return NATS_OK;
}

std::string LastError(natsStatus status) {
    const char* text = nats_GetLastError(nullptr);
    return text != nullptr && *text != '\0' ? text : natsStatus_GetText(status);
}

// The number after `"NAME":` in a token's claims; 0 when there is none.
std::int64_t ClaimNumber(std::string_view claims, std::string_view name) {
    const std::string key = "\"" + std::string(name) + "\":";
    const std::size_t at = claims.find(key);
    if (at == std::string_view::npos) {
        return 0;
    }
    std::int64_t number = 0;
    // Stops at the first character that is no digit, so a quoted or negative value gives 0. The
    // bound keeps the next step, times ten plus a digit, well inside 64 bits.
    for (std::size_t i = at + key.size(); i < claims.size() && claims[i] >= '0' &&
                                          claims[i] <= '9' && number < (std::int64_t{1} << 50);
         ++i) {
        number = number * 10 + (claims[i] - '0');
    }
    return number;
}

} // namespace

// The claims are the middle one of the token's three parts. Both times come from the issuer's
// clock, so their difference holds on any other: "iat" 1000 and "exp" 4600 give 3600. Gives 0 when
// either is missing or the order is wrong.
std::int64_t NatsJwtLife(std::string_view jwt) {
    const std::size_t first = jwt.find('.');
    if (first == std::string_view::npos) {
        return 0;
    }
    const std::size_t second = jwt.find('.', first + 1);
    if (second == std::string_view::npos) {
        return 0;
    }
    const std::optional<std::string> claims =
        FromBase64Url(jwt.substr(first + 1, second - first - 1));
    if (!claims) {
        return 0;
    }
    const std::int64_t issued = ClaimNumber(*claims, "iat");
    const std::int64_t expires = ClaimNumber(*claims, "exp");
    return issued != 0 && expires > issued ? expires - issued : 0;
}

// The options keep the address of `login`, which must therefore outlive every connection made with
// them and stay where it is.
natsStatus UseLogin(natsOptions* options, NatsLogin& login) {
    return natsOptions_SetUserCredentialsCallbacks(options, OnUserJwt, &login, OnSignNonce, &login);
}

natsStatus OptionsForServers(natsOptions*& options, const std::vector<std::string>& urls) {
    std::vector<const char*> servers;
    for (const std::string& url : urls) {
        servers.push_back(url.c_str());
    }
    natsStatus status = natsOptions_Create(&options);
    if (status == NATS_OK) {
        status = natsOptions_SetServers(options, servers.data(), static_cast<int>(servers.size()));
    }
    if (status == NATS_OK) {
        // The servers are tried in the order they are listed.
        status = natsOptions_SetNoRandomize(options, true);
    }
    return status;
}

natsStatus ConnectSigned(natsConnection** connection, natsOptions* options) {
    // Starts as the one status that is tried again, so that the loop is entered; success or any
    // other failure ends it. Each attempt runs the login's callbacks again, with a new nonce.
    natsStatus status = NATS_CONNECTION_AUTH_FAILED;
    for (int attempt = 0; attempt < 4 && status == NATS_CONNECTION_AUTH_FAILED; ++attempt) {
        status = natsConnection_Connect(connection, options);
    }
    return status;
}

// Gives the reason when it fails, with `minted` left untouched, and an empty string when it
// succeeds.
std::string MintUser(const std::vector<std::string>& urls, const NatsKey& key,
                     NatsCredentials& minted) {
    NatsLogin lobby{LobbyCredentials(key), {}};
    natsOptions* options = nullptr;
    natsConnection* connection = nullptr;
    natsMsg* reply = nullptr;
    natsStatus status = OptionsForServers(options, urls);
    if (status == NATS_OK) {
        natsOptions_SetTimeout(options, 5000);
        // No reconnecting: the connection serves a single request.
        natsOptions_SetMaxReconnect(options, 0);
        UseLogin(options, lobby);
        status = ConnectSigned(&connection, options);
    }
    std::string failure;
    if (status != NATS_OK) {
        failure = LastError(status);
    } else {
        const std::string publicKey = PublicText(key);
        status = natsConnection_Request(&reply, connection, std::string(MintSubject).c_str(),
                                        publicKey.data(), static_cast<int>(publicKey.size()), 5000);
        if (status == NATS_TIMEOUT || status == NATS_NO_RESPONDERS) {
            failure = "the server keeps no rooms: its gate (kelvaranthos-keeper --gate), which "
                      "gives every player a user of its own, does not answer";
        } else if (status != NATS_OK) {
            failure = "the server gives no user: " + LastError(status);
        } else {
            const std::string answer(natsMsg_GetData(reply),
                                     static_cast<std::size_t>(natsMsg_GetDataLength(reply)));
            // "eyJ" is how base64 writes the {" that opens a token's header. Any other answer is
            // taken as the gate's words for why it refused.
            if (answer.rfind("eyJ", 0) != 0) {
                failure = "the server gives no user: " + answer;
            } else {
                minted.jwt = answer;
                minted.key = key;
                // The server's clock may not be this one's: the user lasts as long from now.
                const std::int64_t life = NatsJwtLife(answer);
                minted.expires = Now() + (life != 0 ? life : MintedUserSeconds);
            }
        }
    }
    // Every path ends here; what was not reached is still null, which these calls accept. The
    // connection goes before `lobby`, which its callbacks use, leaves scope.
    natsMsg_Destroy(reply);
    natsConnection_Destroy(connection);
    natsOptions_Destroy(options);
    return failure;
}

std::string MintPlayer(const std::vector<std::string>& urls, NatsLogin& login) {
    // Kept so that OnUserJwt can later renew the token from the same servers.
    login.lobby = urls;
    return MintUser(urls, NewNatsKey(NatsKeyType::User), login.credentials);
}

// Depends on the key alone, so the inbox stays the same when the token is renewed.
std::string InboxPrefixOf(const NatsCredentials& credentials) {
    return std::string(PlayerInboxPrefix) + PublicText(credentials.key);
}

} // namespace kel
