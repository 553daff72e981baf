#pragma once

// What the consumers of the rooms' streams may be, and which of them the server's sweep
// (platform/online/ConsumerSweep.h) deletes. JetStream counts consumers for an account and a
// stream only, so one client could take all the rooms' consumers and leave new players none
// to follow a room with. A consumer is a client's when it delivers into that client's inbox
// and someone listens there: only the user of key K may read `_INBOX_<K>.…`, so the server's
// own word that the inbox is listened to (a push consumer's `push_bound`, a subscription that
// matches a pull's reply) names its user, which no other client can counterfeit. What no one
// listens to is nobody's, and goes soon; what a client's program never makes (a durable, an
// inactive threshold longer than a client's own, a delivery anywhere but an inbox) goes at once.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kel {

// A client follows a room with two consumers (its two subjects); a consumer started again after
// a gap or a reconnection may stand beside the old one for a while.
inline constexpr std::size_t ConsumersPerUser = 8;
// Per address a user was minted for: the 64 connections the firewall lets an address hold
// (packaging/kelvaranthos-rooms.nft), two consumers each, twice over.
inline constexpr std::size_t ConsumersPerAddress = 256;
// The longest a client's consumer waits for its reader (the page's ordered consumers: 5
// minutes; the native program's: 5 s).
inline constexpr std::int64_t ConsumerInactiveMostNanos = 300'000'000'000;
// How long a consumer may go unlistened to before it is anybody's: a client listens before
// it makes a push consumer, and pulls on a pull consumer at once.
inline constexpr double UnclaimedConsumerSeconds = 5;
// At most so many of those at once, on the whole server: a client makes consumers nobody will
// read faster than their grace lets them go (some 800 to 1600 a second, tried), and a real
// client's is claimed within the sweep's round that reads it.
inline constexpr std::size_t UnclaimedConsumersMost = 256;

// Who a consumer's deliveries go to.
enum class ConsumerReader : unsigned char {
    Nobody, // nobody has been seen listening
    Player, // a player's inbox, listened to: `user` is its key
    Server, // an inbox of the server's own users (the keeper's, a benchmark's), listened to
};

struct SweptConsumer {
    std::string stream;
    std::string name;
    bool durable = false;
    std::int64_t inactiveNanos = 0;
    std::string deliverSubject; // empty for a pull consumer
    ConsumerReader reader = ConsumerReader::Nobody;
    std::string user;    // the player's key, for ConsumerReader::Player
    std::string address; // where that user was minted from, when known
    double seen = 0;     // seconds, when the sweep first saw it: the later, the newer
};

struct ConsumerVerdict {
    std::string stream;
    std::string name;
    std::string reason;
};

// The player's key of an inbox subject (`_INBOX_<key>.…`); nothing for any other subject.
std::optional<std::string> InboxOwner(std::string_view subject);
// Whether `subject` is an inbox of the server's own users (`_INBOX.…`), which no player reads.
bool IsServerInbox(std::string_view subject);

// The consumers to delete, each with why: those of a kind no client makes, those nobody has
// listened to for UnclaimedConsumerSeconds at `now` and the newest of them beyond
// UnclaimedConsumersMost, a user's oldest beyond its bound (a
// program that follows anew reads its newest), and an address's newest beyond its bound (the
// games already played from there go on).
std::vector<ConsumerVerdict> ConsumersBeyondBounds(const std::vector<SweptConsumer>& consumers,
                                                   double now);

} // namespace kel
