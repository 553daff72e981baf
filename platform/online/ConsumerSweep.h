#pragma once

// The server's sweep of the rooms' consumers (platform/online/ConsumerBounds.h), run by the
// gate: it learns each consumer from JetStream's advisories (and a listing now and then),
// asks the server whether anyone listens where the consumer delivers (a push consumer's
// `push_bound`; for a pull consumer, a subscription matching its pulls' reply subject, asked
// of the system account), and deletes what is beyond a client's bounds within a second or two.

#include "platform/online/ConsumerBounds.h"
#include "platform/online/NatsKeys.h"
#include "platform/online/NatsLogin.h"

#include <nats/nats.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kel {

// The address each user was minted for, as the minting service was told it. At most
// MintedAddressesKept; beyond, the oldest are forgotten (their users keep their own bound).
inline constexpr std::size_t MintedAddressesKept = 200000;

struct MintedAddresses {
    std::mutex lock;
    std::map<std::string, std::string> ofUser;
    std::vector<std::string> order; // the users in the order they were minted, a ring
    std::size_t next = 0;
};
void RememberMinted(MintedAddresses& minted, const std::string& user, const std::string& address);
std::string MintedAddress(MintedAddresses& minted, const std::string& user);

// The streams whose consumers the sweep bounds: the rooms'.
std::vector<std::string> SweptStreams();

// A consumer as the sweep knows it.
struct TrackedConsumer {
    SweptConsumer consumer;
    bool known = false;     // its configuration read
    std::string pullReply;  // the reply subject of a pull on it, not yet asked about
    std::string askedReply; // the last one asked about, which nobody listened to
};

struct ConsumerSweep {
    NatsLogin login;
    NatsLogin systemLogin;
    natsOptions* options = nullptr;
    natsConnection* connection = nullptr; // the rooms' account, as the keeper
    natsOptions* systemOptions = nullptr;
    natsConnection* system = nullptr; // the system account, to ask who listens
    std::vector<natsSubscription*> subscriptions;
    std::string answers; // where the answers to its deletions go, unread
    MintedAddresses* minted = nullptr;
    std::mutex lock;
    std::map<std::pair<std::string, std::string>, TrackedConsumer> consumers;
    std::atomic<bool> stopping{false};
    std::thread worker;
    std::uint64_t deleted = 0;

    ConsumerSweep() = default;
    ConsumerSweep(const ConsumerSweep&) = delete;
    ConsumerSweep& operator=(const ConsumerSweep&) = delete;
    ~ConsumerSweep();
};

// Sweeps the consumers of SweptStreams() on `address` as `keeper` (a user of the rooms'
// account, whose public key is `account`) and `system` (the system account's) until `sweep` is
// gone; `minted` tells users' addresses. Gives the reason when it cannot start.
std::string StartConsumerSweep(const std::string& address, const NatsCredentials& keeper,
                               const std::string& account, const NatsCredentials& system,
                               MintedAddresses& minted, ConsumerSweep& sweep);

} // namespace kel
