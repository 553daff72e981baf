/*
 * Writes the signed tokens that tell a NATS server which accounts it serves, and answers requests
 * for player users while the gate runs. AccountsConfig only builds text from the keys, so it needs
 * no server. StartMint connects and subscribes OnMint, which checks a request's key, takes a token
 * from the sender's bucket and then from the shared one, and replies with the result of PlayerJwt.
 * OnMint runs on the client library's thread and works on the MintService it was given, so rates,
 * lifetime and `minted` have to be set before StartMint.
 */
#include "tools/keeper/Mint.h"

#include "online/Presence.h"
#include "online/RoomCode.h"
#include "online/RoomSeal.h"
#include "platform/online/NatsLogin.h"
#include "platform/online/RoomServer.h"

#include <arpa/inet.h>
#include <nats/nats.h>

#include <algorithm>
#include <array>
#include <chrono>

namespace kel {

namespace {

// Nothing is escaped, so the text must hold no quote or backslash; the subjects and the checked
// user key passed here meet that.
std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// Gives a JSON array: two items a and b become ["a","b"], and no items give []. Testing `text` for
// the first item works even for an empty item, since its quotes already make `text` non-empty.
std::string List(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) {
        text += (text.empty() ? "" : ",") + Quoted(item);
    }
    return "[" + text + "]";
}

// An account's limits: -1 is no bound. JetStream is on when it may store anything. The
// subscriptions and a message's bytes bound each connection of the account, whatever its
// user's token says.
struct AccountBounds {
    int connections = -1;
    int subscriptions = -1;
    int payload = -1;
    std::int64_t diskBytes = 0;
    int streams = 0;
    int consumers = 0;
    int imports = -1;
    int exports = -1;
};

// The result is one whole JSON object, braces included, which AccountJwt sets as the value of
// "limits".
std::string AccountLimits(const AccountBounds& bounds) {
    return R"({"subs":)" + std::to_string(bounds.subscriptions) + R"(,"data":-1,"payload":)" +
           std::to_string(bounds.payload) + R"(,"imports":)" + std::to_string(bounds.imports) +
           R"(,"exports":)" + std::to_string(bounds.exports) + R"(,"wildcards":true,"conn":)" +
           std::to_string(bounds.connections) + R"(,"leaf":0,"mem_storage":0,"disk_storage":)" +
           std::to_string(bounds.diskBytes) + R"(,"streams":)" + std::to_string(bounds.streams) +
           R"(,"consumer":)" + std::to_string(bounds.consumers) +
           R"(,"max_ack_pending":-1,"mem_max_stream_bytes":-1,"disk_max_stream_bytes":-1,)"
           R"("max_bytes_required":false})";
}

// `more` is spliced in straight after the limits object, so it is either empty or starts with its
// own comma. The operator signs, and the account's public key is the token's subject.
std::string AccountJwt(const NatsKey& operatorKey, const NatsKey& account, const char* name,
                       const std::string& limits, const std::string& more) {
    return NatsJwt(operatorKey, PublicText(account), name,
                   R"({"limits":)" + limits + more +
                       R"(,"default_permissions":{"pub":{},"sub":{}},"type":"account",)"
                       R"("version":2})");
}

} // namespace

std::string AccountsConfig(const ServerKeys& keys, std::int64_t diskBytes) {
    // The lobby's key comes from a constant seed rather than from `keys`, and the dereference
    // relies on that seed being well formed.
    const NatsKey lobby = *NatsKeyFromSeed(LobbySeed);
    const std::string mint = Quoted(std::string(MintSubject));
    const std::string rooms =
        AccountJwt(keys.operatorKey, keys.rooms, "ROOMS",
                   AccountLimits({.connections = RoomsConnections,
                                  // The store's bound is the server's (max_file_store,
                                  // the same bytes), not the account's: nats-server 2.9.10
                                  // refusing a line at the account's bound keeps its
                                  // sequence, and the subject's last line is not found from
                                  // then on (its room is stuck); at the server's bound it
                                  // refuses the line before.
                                  .diskBytes = diskBytes > 0 ? -1 : 0,
                                  // and an older server's single stream of rooms
                                  .streams = RoomStreamCount + 1,
                                  .consumers = static_cast<int>(RoomStreamConsumers),
                                  .imports = 0,
                                  .exports = 1}),
                   R"(,"exports":[{"name":"mint","subject":)" + mint + R"(,"type":"service"}])");
    // The import must match the rooms' export in subject and type and name the rooms' public key,
    // or the lobby's requests would not reach the mint. "share" passes on the requester's details,
    // which HostOf reads. Disk stays at 0, so the lobby has no JetStream.
    const std::string lobbyJwt =
        AccountJwt(keys.operatorKey, lobby, "LOBBY",
                   AccountLimits({.connections = LobbyConnections,
                                  .subscriptions = LobbySubscriptions,
                                  .payload = LobbyPayloadBytes,
                                  .imports = 1,
                                  .exports = 0}),
                   R"(,"imports":[{"name":"mint","subject":)" + mint + R"(,"account":")" +
                       PublicText(keys.rooms) + R"(","type":"service","share":true}])");
    const std::string system =
        AccountJwt(keys.operatorKey, keys.system, "SYS", AccountLimits({}), "");
    // The operator's token is signed by the operator itself: the same key is issuer and subject.
    const std::string operatorJwt = NatsJwt(
        keys.operatorKey, PublicText(keys.operatorKey), "KELVARANTHOS",
        R"({"system_account":")" + PublicText(keys.system) + R"(","type":"operator","version":2})");
    return "operator: \"" + operatorJwt + "\"\nsystem_account: " + PublicText(keys.system) +
           "\nresolver: MEMORY\nresolver_preload: {\n    " + PublicText(keys.rooms) + ": \"" +
           rooms + "\"\n    " + PublicText(lobby) + ": \"" + lobbyJwt + "\"\n    " +
           PublicText(keys.system) + ": \"" + system + "\"\n}\n";
}

std::string PlayerJwt(const NatsKey& rooms, const std::string& userKey, std::int64_t now,
                      std::int64_t lasts) {
    // What a player may do, as docs/ONLINE.md says: send lines and beats to the gate, hear
    // the rooms' beats, read a room through an ordered consumer of its own and the stream's
    // rules, and read no inbox but its own.
    // Any stream of the rooms' account, by a wildcard in the stream's token: its streams are the
    // rooms' alone (only the keeper makes one), and sixteen streams named one by one would make
    // a user of 7 KB, more than the mint's answer and a client's CONNECT may hold.
    const std::string api = "$JS.API.";
    // Whatever is not listed is refused, so a player cannot create, update, purge or delete a
    // stream. `*` stands for exactly one token and `>` for one or more, which is why
    // CONSUMER.CREATE needs both forms. The $JS.FC subjects carry the replies to flow control,
    // without which the server would stop sending to an ordered consumer.
    const std::vector<std::string> publish = {
        std::string(RoomGatePrefix) + "*",
        std::string(PresenceGatePrefix) + "*",
        api + "INFO",
        api + "STREAM.INFO.*",
        api + "STREAM.MSG.GET.*",
        api + "CONSUMER.CREATE.*",
        api + "CONSUMER.CREATE.*.>",
        api + "CONSUMER.INFO.*.*",
        api + "CONSUMER.MSG.NEXT.*.*",
        "$JS.FC.*.>",
    };
    // `userKey` becomes part of a subject here, so the caller must have checked it first, as
    // OnMint does; a key holding a wildcard would open other inboxes.
    const std::vector<std::string> subscribe = {std::string(PlayerInboxPrefix) + userKey + ".>",
                                                std::string(PresenceSubjectPrefix) + "*"};
    return NatsJwt(rooms, userKey, "player",
                   R"({"pub":{"allow":)" + List(publish) + R"(},"sub":{"allow":)" +
                       List(subscribe) + R"(},"subs":)" + std::to_string(PlayerSubscriptions) +
                       R"(,"data":-1,"payload":)" + std::to_string(PlayerPayloadBytes) +
                       R"(,"type":"user","version":2})",
                   now, now + lasts);
}

MintService::~MintService() {
    // Goes in the reverse order of StartMint. The library's destroy functions accept null, so a
    // service that never started or failed halfway is cleaned up too.
    natsSubscription_Destroy(subscription);
    natsConnection_Destroy(connection);
    natsOptions_Destroy(options);
}

namespace {

void Reply(natsConnection* connection, natsMsg* request, const std::string& answer) {
    // A message without a reply subject gets no answer, though it has drawn on the buckets like
    // any other.
    if (const char* reply = natsMsg_GetReply(request); reply != nullptr) {
        natsConnection_Publish(connection, reply, answer.data(), static_cast<int>(answer.size()));
    }
}

// The address a request came from, as the server tells it (the lobby's import shares it).
std::string HostOf(natsMsg* request) {
    const char* info = nullptr;
    // Without the header or the host in it the result is empty, and such requests then share the
    // one bucket under the empty key.
    if (natsMsgHeader_Get(request, "Nats-Request-Info", &info) != NATS_OK || info == nullptr) {
        return {};
    }
    const std::string text(info);
    const std::string key = "\"host\":\"";
    const std::size_t at = text.find(key);
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t from = at + key.size();
    return text.substr(from, text.find('"', from) - from);
}

} // namespace

std::string MintHostKey(std::string_view host) {
    const std::string text(host);
    std::array<unsigned char, 16> bytes{};
    // Only IPv6 text parses here; an IPv4 address, or text that is no address, is its own key
    // unchanged.
    if (inet_pton(AF_INET6, text.c_str(), bytes.data()) != 1) {
        return text;
    }
    char written[INET6_ADDRSTRLEN] = {};
    constexpr std::array<unsigned char, 12> mapped{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    // An IPv4 address written in IPv6 form has these 12 bytes in front of its own 4. Reducing it
    // to plain IPv4 gives a machine one bucket whichever way it connects, and keeps all such
    // addresses from falling into a single /64.
    if (std::equal(mapped.begin(), mapped.end(), bytes.begin())) {
        inet_ntop(AF_INET, bytes.data() + mapped.size(), written, sizeof written);
        return written;
    }
    // Clears the lower 64 bits, so that every address of the network, however it was spelled, is
    // written as the same key.
    std::fill(bytes.begin() + 8, bytes.end(), 0);
    inet_ntop(AF_INET6, bytes.data(), written, sizeof written);
    return std::string(written) + "/64";
}

namespace {

bool TakeForHost(MintService& service, const std::string& host,
                 std::chrono::steady_clock::time_point now) {
    if (service.hosts.size() >= MintHosts) {
        std::erase_if(service.hosts, [&service, now](const auto& entry) {
            // Works on a copy, so entries that stay are not charged. A full bucket of 100 has 99
            // left after the trial take and is dropped, which loses nothing because a new one
            // starts full. One at 40 stays until 60 seconds at 1 a second have filled it.
            MintBucket bucket = entry.second;
            TakeFrom(bucket, service.hostRate, service.hostBurst, now);
            return bucket.tokens >= service.hostBurst - 1;
        });
    }
    // A known address keeps its bucket as it is; a new one starts full, so its first request
    // leaves 99 of 100.
    const auto [at, made] = service.hosts.try_emplace(host, MintBucket{service.hostBurst, now});
    return TakeFrom(at->second, service.hostRate, service.hostBurst, now);
}

// Refusals start with a number and a minted user is the bare token, which is how the asker tells
// them apart. The callback owns the message, so every branch has to reach the destroy at the end.
void OnMint(natsConnection* connection, natsSubscription*, natsMsg* request, void* closure) {
    auto& service = *static_cast<MintService*>(closure);
    const auto now = std::chrono::steady_clock::now();
    const std::string userKey(natsMsg_GetData(request),
                              static_cast<std::size_t>(natsMsg_GetDataLength(request)));
    if (!IsUserPublicKey(userKey)) {
        // Checked before the buckets, so a malformed request costs no tokens and its text gets
        // into no permission or map.
        Reply(connection, request, "400 not a user's public key");
    } else if (const std::string host = MintHostKey(HostOf(request));
               !TakeForHost(service, host, now) ||
               !TakeFrom(service.all, service.rate, service.burst, now)) {
        Reply(connection, request, "429 too many users asked for; try again");
    } else {
        if (service.minted != nullptr) {
            RememberMinted(*service.minted, userKey, host);
        }
        // A token's times are Unix seconds, so they need the system clock; the buckets use the
        // steady one, which does not jump when the time is set.
        const std::int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(
                                         std::chrono::system_clock::now().time_since_epoch())
                                         .count();
        Reply(connection, request, PlayerJwt(service.rooms, userKey, seconds, service.userSeconds));
    }
    natsMsg_Destroy(request);
}

} // namespace

// Only raises: 0 changes nothing, and 200 lifts the rates to 200 and the address's burst from 100
// to 200 but leaves the shared burst at 500. The shared bucket is refilled because it was made
// with the default burst.
void AllowMints(MintService& service, double mints) {
    service.rate = std::max(service.rate, mints);
    service.burst = std::max(service.burst, mints);
    service.hostRate = std::max(service.hostRate, mints);
    service.hostBurst = std::max(service.hostBurst, mints);
    service.all.tokens = service.burst;
}

// Tokens are fractions, filled lazily from the time passed. At 1 a second, 0.4 becomes 0.9 after
// half a second and is refused; another half second makes 1.4, which grants one and leaves 0.4.
// `filled` moves on a refusal too, or the same time would be credited twice.
bool TakeFrom(MintBucket& bucket, double rate, double most,
              std::chrono::steady_clock::time_point now) {
    bucket.tokens = std::min(
        most, bucket.tokens + rate * std::chrono::duration<double>(now - bucket.filled).count());
    bucket.filled = now;
    if (bucket.tokens < 1) {
        return false;
    }
    bucket.tokens -= 1;
    return true;
}

// `service` is the callback's closure and holds the login, so it must stay in place for as long as
// the connection lives. On failure, what was already made is left for its destructor.
std::string StartMint(const std::string& address, const NatsCredentials& keeper,
                      const NatsKey& rooms, MintService& service) {
    service.login.credentials = keeper;
    service.rooms = rooms;
    natsStatus status = OptionsForServers(service.options, ServerUrls(address));
    if (status == NATS_OK) {
        // -1 means retrying without limit, every 500 ms, so the mint comes back by itself after a
        // server restart however long that takes.
        natsOptions_SetMaxReconnect(service.options, -1);
        natsOptions_SetReconnectWait(service.options, 500);
        UseLogin(service.options, service.login);
        status = ConnectSigned(&service.connection, service.options);
    }
    if (status == NATS_OK) {
        // One queue: on a cluster, the mint of one gate answers each request.
        status = natsConnection_QueueSubscribe(&service.subscription, service.connection,
                                               std::string(MintSubject).c_str(), "mint", OnMint,
                                               &service);
    }
    if (status == NATS_OK) {
        // Waits for the server's round trip, so the subscription is in force before the caller
        // announces the gate; a request sent earlier might find nobody listening.
        status = natsConnection_Flush(service.connection);
    }
    return status == NATS_OK
               ? std::string()
               : std::string("the minting service does not start: ") + natsStatus_GetText(status);
}

} // namespace kel
