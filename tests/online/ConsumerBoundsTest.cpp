/*
 * Checks which stream consumers a sweep deletes, and how an inbox subject tells whose it is. The
 * tests build SweptConsumer records on a made-up clock, pass them to ConsumersBeyondBounds through
 * one helper that gathers the verdicts by name, and compare those with the expected names. Each
 * group of records breaks one rule at a time, beside neighbours that sit just within it, so that a
 * verdict can be traced to its rule. The sizes of the groups come from the bounds' own constants
 * and follow them when they change.
 */
#include "platform/online/ConsumerBounds.h"
#include "platform/online/NatsKeys.h"
#include "platform/online/SeatKey.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace kel {
namespace {

const std::string Alice = "UAOBUZ2PEEDXJ4QTH3FHSCBUNSOFKEAGZFMCFXFGIXXDZD2K4JEZ4ZOH";

TEST(ConsumerBoundsTest, OnlyAPlayersInboxNamesItsOwner) {
    std::string badCrc = Alice;
    // Picks a letter that surely differs from the last one: here H becomes A, which leaves the
    // length right and the checksum wrong.
    badCrc.back() = badCrc.back() == 'A' ? 'B' : 'A';
    // An owner is named only when a valid user's key is followed by a dot and at least one more
    // character; further dots after that do no harm. A subject is never both a player's and the
    // server's, and "_INBOX." with nothing behind it is neither.
    const struct {
        std::string subject;
        std::optional<std::string> owner;
        bool server;
    } cases[] = {
        {"_INBOX_" + Alice + ".WS2WN7QAKNTYYN33MQ3UUF", Alice, false},
        {"_INBOX_" + Alice + ".a.b", Alice, false},
        {"_INBOX_" + Alice + ".", std::nullopt, false},
        {"_INBOX_" + Alice, std::nullopt, false},
        {"_INBOX_" + badCrc + ".x", std::nullopt, false},
        {"_INBOX_ACFY7V3CT6YGNQCAJLJVMNJSCRZJ2T5GIOBSLWXBJDURCSPX6M274MXT.x", std::nullopt,
         false}, // an account's key, not a user's
        {"_INBOX.WS2WN7QAKNTYYN33MQ3UUF", std::nullopt, true},
        {"_INBOX.", std::nullopt, false},
        {"kelvaranthos.here.x", std::nullopt, false},
    };
    for (const auto& [subject, owner, server] : cases) {
        EXPECT_EQ(InboxOwner(subject), owner) << subject;
        EXPECT_EQ(IsServerInbox(subject), server) << subject;
    }
}

// Gives a consumer that breaks no rule by itself: not durable, a 5 s inactive threshold, read by a
// player from that player's own inbox. The tests then change just the fields they are about. An
// empty address stands for one the sweep does not know.
SweptConsumer Of(const std::string& user, const std::string& name, double seen,
                 const std::string& address = "") {
    return {.stream = "ROOMS",
            .name = name,
            .durable = false,
            .inactiveNanos = 5'000'000'000,
            .deliverSubject = "_INBOX_" + user + ".x",
            .reader = ConsumerReader::Player,
            .user = user,
            .address = address,
            .seen = seen};
}

// The names deleted, each with the first words of why.
std::map<std::string, std::string> Deleted(const std::vector<SweptConsumer>& consumers,
                                           double now) {
    std::map<std::string, std::string> deleted;
    for (const ConsumerVerdict& verdict : ConsumersBeyondBounds(consumers, now)) {
        EXPECT_EQ(verdict.stream, "ROOMS");
        // The map holds a name once, so emplace fails on a second verdict for the same consumer,
        // which would otherwise go unnoticed.
        EXPECT_TRUE(deleted.emplace(verdict.name, verdict.reason).second)
            << verdict.name << " deleted twice";
    }
    return deleted;
}

TEST(ConsumerBoundsTest, KindsNoClientMakesGoAtOnce) {
    SweptConsumer durable = Of(Alice, "durable", 100);
    durable.durable = true;
    SweptConsumer longWait = Of(Alice, "day", 100);
    // One second over the bound is deleted, and the reason gives the threshold in whole seconds;
    // the page's consumer below sits exactly on the bound and stays.
    longWait.inactiveNanos = ConsumerInactiveMostNanos + 1'000'000'000;
    SweptConsumer pageWait = Of(Alice, "page", 100);
    pageWait.inactiveNanos = ConsumerInactiveMostNanos;
    SweptConsumer beats = Of(Alice, "beats", 100);
    beats.deliverSubject = "kelvaranthos.here.x";
    SweptConsumer server = Of(Alice, "server", 100);
    server.deliverSubject = "_INBOX.abc";
    server.reader = ConsumerReader::Server;
    SweptConsumer pull = Of(Alice, "pull", 100);
    // A consumer without a deliver subject is a pull consumer. It must not be taken for one that
    // delivers to a foreign subject, so it is expected to stay.
    pull.deliverSubject.clear();
    // All were seen at the very moment of the sweep, so age plays no part in these verdicts.
    const auto deleted = Deleted({durable, longWait, pageWait, beats, server, pull}, 100);
    EXPECT_EQ(deleted,
              (std::map<std::string, std::string>{{"durable", "durable"},
                                                  {"day", "an inactive threshold of 301 s"},
                                                  {"beats", "delivers to kelvaranthos.here.x"}}));
}

TEST(ConsumerBoundsTest, WhatNobodyReadsGoesAfterItsGrace) {
    SweptConsumer young = Of(Alice, "young", 100);
    young.reader = ConsumerReader::Nobody;
    young.user.clear();
    SweptConsumer old = young;
    old.name = "old";
    // Half a second past the grace. The young one has an age of 0 at the same sweep and stays,
    // though nobody reads either.
    old.seen = 100 - UnclaimedConsumerSeconds - 0.5;
    SweptConsumer later = young;
    later.name = "later"; // seen after now: the first listing's extra grace
    later.seen = 100 + UnclaimedConsumerSeconds;
    EXPECT_EQ(Deleted({young, old, later}, 100),
              (std::map<std::string, std::string>{{"old", "nobody reads it"}}));
    // Within their grace, the newest beyond the server's bound go at once.
    std::vector<SweptConsumer> many;
    for (std::size_t i = 0; i < UnclaimedConsumersMost + 3; ++i) {
        young.name = "n" + std::to_string(i);
        // Each consumer is a millisecond newer than the one before, so the highest numbers are the
        // newest.
        young.seen = 99 + static_cast<double>(i) / 1000;
        many.push_back(young);
    }
    std::set<std::string> deleted;
    for (const auto& [name, reason] : Deleted(many, 100)) {
        deleted.insert(name);
    }
    // Counts back from the end: the names run from n0 to n(UnclaimedConsumersMost + 2), and
    // last(1) is the highest of them, the newest.
    const auto last = [](std::size_t back) {
        return "n" + std::to_string(UnclaimedConsumersMost + 3 - back);
    };
    EXPECT_EQ(deleted, (std::set<std::string>{last(1), last(2), last(3)}));
}

TEST(ConsumerBoundsTest, AUsersOldestAndAnAddresssNewestBeyondTheirBounds) {
    ASSERT_TRUE(StartSodium());
    const std::string bob = PublicText(NewNatsKey(NatsKeyType::User));
    struct Case {
        const char* what;
        std::vector<SweptConsumer> consumers;
        std::set<std::string> deleted;
    };
    std::vector<Case> cases;
    {
        Case bound{"a user at its bound, another beside it", {}, {}};
        // Both users fill their own bound from one address, so this case also needs twice
        // ConsumersPerUser to fit within ConsumersPerAddress.
        for (std::size_t i = 0; i < ConsumersPerUser; ++i) {
            bound.consumers.push_back(Of(Alice, "a" + std::to_string(i), 10.0 + i, "1.2.3.4"));
            bound.consumers.push_back(Of(bob, "b" + std::to_string(i), 10.0 + i, "1.2.3.4"));
        }
        cases.push_back(bound);
    }
    {
        Case beyond{"a user beyond its bound loses its oldest", {}, {"a0", "a1"}};
        // Two more than the bound, with seen rising by one each time, so a0 and a1 are the oldest.
        // No address is given, which keeps the address's bound out of this case.
        for (std::size_t i = 0; i < ConsumersPerUser + 2; ++i) {
            beyond.consumers.push_back(Of(Alice, "a" + std::to_string(i), 10.0 + i));
        }
        cases.push_back(beyond);
    }
    {
        // Users of one address, each within its own bound: the address's newest go.
        Case address{"an address beyond its bound loses its newest", {}, {}};
        // Four consumers each, with one user more than the address has room for. With a bound of
        // 8, say, 3 users would hold 12 consumers, and the last user's four would be the ones
        // beyond. This holds only while ConsumersPerAddress divides by four and ConsumersPerUser
        // is at least four.
        const std::size_t users = ConsumersPerAddress / 4 + 1;
        for (std::size_t u = 0; u < users; ++u) {
            const std::string user = PublicText(NewNatsKey(NatsKeyType::User));
            for (int i = 0; i < 4; ++i) {
                const std::string name = "u" + std::to_string(u) + "." + std::to_string(i);
                address.consumers.push_back(
                    Of(user, name, static_cast<double>(u * 4 + i), "5.6.7.8"));
                // The seen time is u * 4 + i, so the last user's four are the newest of this
                // address.
                if (u == users - 1) {
                    address.deleted.insert(name);
                }
            }
        }
        // Another address, and users whose address the sweep does not know, are not its.
        address.consumers.push_back(Of(bob, "elsewhere", 1000, "9.9.9.9"));
        address.consumers.push_back(Of(Alice, "unknown", 1000));
        cases.push_back(address);
    }
    for (const Case& c : cases) {
        std::set<std::string> deleted;
        // Only the names are compared here. The sweep runs at 2000, long after these were seen,
        // and shows that a consumer with a reader does not go for its age.
        for (const auto& [name, reason] : Deleted(c.consumers, 2000)) {
            deleted.insert(name);
        }
        EXPECT_EQ(deleted, c.deleted) << c.what;
    }
}

} // namespace
} // namespace kel
