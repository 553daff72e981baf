/*
 * Picks the consumers to delete and gives a reason for each. A consumer is tested by its kind,
 * then by who reads it, then against the count for its group, and leaves at the first test it
 * fails, so it gets one verdict at most. Nothing is remembered between calls: the caller brings
 * the list and the time.
 */
#include "platform/online/ConsumerBounds.h"

#include "platform/online/NatsKeys.h"

#include <algorithm>
#include <map>

namespace kel {

std::optional<std::string> InboxOwner(std::string_view subject) {
    if (!subject.starts_with(PlayerInboxPrefix)) {
        return std::nullopt;
    }
    subject.remove_prefix(PlayerInboxPrefix.size());
    const std::size_t dot = subject.find('.');
    // The key must be followed by a dot and at least one more character.
    if (dot == std::string_view::npos || dot + 1 == subject.size() ||
        !IsUserPublicKey(subject.substr(0, dot))) {
        return std::nullopt;
    }
    return std::string(subject.substr(0, dot));
}

bool IsServerInbox(std::string_view subject) {
    return subject.starts_with("_INBOX.") && subject.size() > 7;
}

namespace {

// Why a consumer of this kind is nobody's to keep; empty when a client's program makes such.
std::string KindRefused(const SweptConsumer& consumer) {
    if (consumer.durable) {
        return "durable";
    }
    // Exactly 300 s still passes; 600 s is refused, with the seconds rounded down in the reason.
    if (consumer.inactiveNanos > ConsumerInactiveMostNanos) {
        return "an inactive threshold of " + std::to_string(consumer.inactiveNanos / 1000000000) +
               " s";
    }
    if (!consumer.deliverSubject.empty() && !InboxOwner(consumer.deliverSubject) &&
        !IsServerInbox(consumer.deliverSubject)) {
        return "delivers to " + consumer.deliverSubject;
    }
    return {};
}

void Refuse(std::vector<ConsumerVerdict>& verdicts, const SweptConsumer& consumer,
            std::string reason) {
    verdicts.push_back({consumer.stream, consumer.name, std::move(reason)});
}

} // namespace

std::vector<ConsumerVerdict> ConsumersBeyondBounds(const std::vector<SweptConsumer>& consumers,
                                                   double now) {
    std::vector<ConsumerVerdict> verdicts;
    // The groups point into `consumers`, which must stay unchanged until the verdicts are made.
    std::map<std::string, std::vector<const SweptConsumer*>> byUser;
    std::vector<const SweptConsumer*> unclaimed;
    // One read by the server's own users matches no branch after the kind test, so no count limits
    // it.
    for (const SweptConsumer& consumer : consumers) {
        if (std::string reason = KindRefused(consumer); !reason.empty()) {
            Refuse(verdicts, consumer, std::move(reason));
        } else if (consumer.reader == ConsumerReader::Player) {
            byUser[consumer.user].push_back(&consumer);
        } else if (consumer.reader == ConsumerReader::Nobody &&
                   now - consumer.seen > UnclaimedConsumerSeconds) {
            Refuse(verdicts, consumer, "nobody reads it");
        } else if (consumer.reader == ConsumerReader::Nobody) {
            unclaimed.push_back(&consumer);
        }
    }
    // Consumers found by one listing can share a `seen`; the name then settles their order.
    const auto newer = [](const SweptConsumer* a, const SweptConsumer* b) {
        return a->seen > b->seen || (a->seen == b->seen && a->name > b->name);
    };
    std::sort(unclaimed.begin(), unclaimed.end(), newer);
    // Adding on the left avoids an unsigned wrap when the list is short. With 300 unclaimed, i
    // runs from 0 to 43 and the newest 44 go.
    for (std::size_t i = 0; i + UnclaimedConsumersMost < unclaimed.size(); ++i) {
        Refuse(verdicts, *unclaimed[i],
               "nobody reads it, beyond " + std::to_string(UnclaimedConsumersMost) + " such");
    }
    std::map<std::string, std::vector<const SweptConsumer*>> byAddress;
    for (auto& [user, own] : byUser) {
        std::sort(own.begin(), own.end(), newer);
        for (std::size_t i = 0; i < own.size(); ++i) {
            // Newest come first, so of 10 consumers those at 8 and 9, the oldest, go.
            if (i >= ConsumersPerUser) {
                Refuse(verdicts, *own[i], "beyond its user's " + std::to_string(ConsumersPerUser));
            } else if (!own[i]->address.empty()) {
                // Only what the user's bound spared counts here, and users of unknown address are
                // not lumped together as one.
                byAddress[own[i]->address].push_back(own[i]);
            }
        }
    }
    for (auto& [address, kept] : byAddress) {
        std::sort(kept.begin(), kept.end(), newer);
        // The opposite end from the user's bound: of 260, the newest 4 go.
        for (std::size_t i = 0; i + ConsumersPerAddress < kept.size(); ++i) {
            Refuse(verdicts, *kept[i],
                   "beyond its address's " + std::to_string(ConsumersPerAddress));
        }
    }
    return verdicts;
}

} // namespace kel
