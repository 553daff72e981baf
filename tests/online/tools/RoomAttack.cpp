// A stranger on the room server, for the hostile tests: a raw NATS client, connected as any
// client may (a user minted for a key of its own), that tries one of the attacks of a room
// server's stranger.
//   kel_room_attack SERVER make-stream [USER KEYS_FILE]
//                                             makes the stream of rooms first, roll-ups
//                                             allowed (as USER: "player", a player's user
//                                             minted before the server's gate is open, or
//                                             another, a server's own keeper gone astray)
//   kel_room_attack SERVER stream-rules       changes the stream's rules, purges it, deletes a
//                                             line of it, makes a durable consumer
//   kel_room_attack SERVER rollup CODE        cuts the room short with a roll-up header
//   kel_room_attack SERVER inboxes SECONDS CODE
//                                             reads every inbox (and every subject) for SECONDS,
//                                             then deletes the consumers it saw and feeds their
//                                             inboxes forged idle heartbeats; looks for room CODE
//                                             in all it read
//   kel_room_attack SERVER limits             goes beyond a user's bounds: more subscriptions
//                                             than a client needs, a message larger than a line;
//                                             and in the lobby as a user signed with no bounds
//   kel_room_attack SERVER mint COUNT         asks for COUNT users at once, and connects with a
//                                             user minted for another's key
//   kel_room_attack SERVER burst CODE COUNT   COUNT lines sealed with the code sent through the
//                                             gate at once: prints "kept K of COUNT (A answered)
//                                             in MS ms" (the first sent to the last answered)
//   kel_room_attack SERVER flood CODE COUNT   publishes COUNT lines of junk on the room's
//                                             subject (found by listing the rooms' subjects),
//                                             and one through the gate with a key of his own
//   kel_room_attack SERVER wildcard CODE      reads every room's lines through one consumer of
//                                             them all and looks for room CODE in them
//   kel_room_attack SERVER beats CODE         hears every room's beats (who is in it) and looks
//                                             for room CODE in them, publishes a forged beat on
//                                             the room's presence subject, and one through the
//                                             gate with a key of his own
//   kel_room_attack SERVER consumers COUNT    makes COUNT consumers into its own inbox, and a
//                                             durable, one of a day's inactive threshold, one
//                                             into the rooms' beats and an unpulled pull one
//   kel_room_attack SERVER mint-only KEYS_FILE SECONDS
//                                             not an attack: mints players' users for SECONDS
//                                             as the gate does, for a server whose keeper is
//                                             not there to keep the stream's rules
// Prints what the server did with each try; the status is 0 when every try was refused, 1
// when one had an effect, 2 when the attack could not be tried at all.

#include "online/Presence.h"
#include "online/RoomCode.h"
#include "online/RoomLog.h"
#include "online/RoomSeal.h"
#include "platform/online/ConsumerBounds.h"
#include "platform/online/NatsLogin.h"
#include "platform/online/RoomServer.h"
#include "platform/online/SeatKey.h"
#include "tools/keeper/Mint.h"

#include <nats/nats.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

std::atomic<int> violations{0};

void OnError(natsConnection*, natsSubscription*, natsStatus status, void*) {
    if (status == NATS_NOT_PERMITTED) {
        ++violations;
    }
}

const std::vector<kel::RoomStream> Streams = kel::RoomStreams();

// A JetStream API request: true when the server did what was asked (an answer without an
// error); refused by permissions there is no answer at all.
bool Asked(natsConnection* nc, const std::string& subject, const std::string& body) {
    natsMsg* reply = nullptr;
    const natsStatus status = natsConnection_Request(&reply, nc, subject.c_str(), body.data(),
                                                     static_cast<int>(body.size()), 1000);
    if (status != NATS_OK) {
        std::printf("refused: %s (%s)\n", subject.c_str(), natsStatus_GetText(status));
        return false;
    }
    const std::string answer(natsMsg_GetData(reply),
                             static_cast<std::size_t>(natsMsg_GetDataLength(reply)));
    natsMsg_Destroy(reply);
    const bool done = answer.find("\"error\"") == std::string::npos;
    std::printf("%s: %s %s\n", done ? "EFFECT" : "refused", subject.c_str(), answer.c_str());
    return done;
}

// JetStream API requests asked all at once (a refused one is waited for a second, not each):
// true when the server did any of them.
bool AskedAll(natsConnection* nc, const std::vector<std::pair<std::string, std::string>>& asks) {
    natsInbox* inbox = nullptr;
    natsSubscription* answers = nullptr;
    if (natsInbox_Create(&inbox) != NATS_OK) {
        return false;
    }
    const std::string prefix(inbox);
    natsInbox_Destroy(inbox);
    if (natsConnection_SubscribeSync(&answers, nc, (prefix + ".*").c_str()) != NATS_OK) {
        return false;
    }
    for (std::size_t i = 0; i < asks.size(); ++i) {
        const auto& [subject, body] = asks[i];
        natsConnection_PublishRequest(nc, subject.c_str(),
                                      (prefix + "." + std::to_string(i)).c_str(), body.data(),
                                      static_cast<int>(body.size()));
    }
    std::set<std::size_t> answered;
    bool done = false;
    for (natsMsg* reply = nullptr; natsSubscription_NextMsg(&reply, answers, 1000) == NATS_OK;) {
        const std::size_t i =
            std::strtoull(natsMsg_GetSubject(reply) + prefix.size() + 1, nullptr, 10);
        const std::string answer(natsMsg_GetData(reply),
                                 static_cast<std::size_t>(natsMsg_GetDataLength(reply)));
        natsMsg_Destroy(reply);
        if (i < asks.size() && answered.insert(i).second) {
            const bool effect = answer.find("\"error\"") == std::string::npos;
            std::printf("%s: %s %s\n", effect ? "EFFECT" : "refused", asks[i].first.c_str(),
                        answer.c_str());
            done = done || effect;
        }
    }
    natsSubscription_Destroy(answers);
    for (std::size_t i = 0; i < asks.size(); ++i) {
        if (!answered.contains(i)) {
            std::printf("refused: %s (no answer)\n", asks[i].first.c_str());
        }
    }
    return done;
}

// A publish that the server takes (true) or refuses for want of permission.
bool Published(natsConnection* nc, natsMsg* message) {
    const int before = violations;
    natsConnection_PublishMsg(nc, message);
    natsConnection_FlushTimeout(nc, 1000); // the server's -ERR comes before its PONG...
    nats_Sleep(300);                       // ...and is told in a thread of libnats
    return violations == before;
}

// Every stream of rooms made first; with the project's rules but the last, which allows
// roll-ups: a player may make none, and a program must not play where one differs.
int MakeStream(jsCtx* js) {
    int made = 0;
    for (const kel::RoomStream& stream : Streams) {
        const bool rollups = &stream == &Streams.back();
        jsStreamConfig config;
        jsStreamConfig_Init(&config);
        const char* list[] = {stream.subjects.c_str()};
        config.Name = stream.name.c_str();
        config.Subjects = list;
        config.SubjectsLen = 1;
        config.Storage = js_FileStorage;
        config.MaxAge = kel::RoomStreamMaxAgeSeconds * 1000000000LL;
        config.MaxMsgsPerSubject = kel::RoomStreamLinesPerRoom;
        config.MaxConsumers = kel::RoomStreamConsumers;
        config.Discard = js_DiscardNew;
        config.DiscardNewPerSubject = true;
        config.MaxMsgSize = static_cast<std::int32_t>(kel::MaxSealedLineBytes());
        config.DenyDelete = true;
        config.DenyPurge = !rollups;
        config.AllowRollup = rollups; // which JetStream allows only with purges
        jsStreamInfo* info = nullptr;
        jsErrCode code{};
        const natsStatus status = js_AddStream(&info, js, &config, nullptr, &code);
        jsStreamInfo_Destroy(info);
        std::printf("%s: the stream %s made first%s (%s)\n",
                    status == NATS_OK ? "EFFECT" : "refused", stream.name.c_str(),
                    rollups ? " with roll-ups" : "", natsStatus_GetText(status));
        made += status == NATS_OK ? 1 : 0;
    }
    return made > 0 ? 1 : 0;
}

int StreamRules(natsConnection* nc) {
    const std::string api = "$JS.API.";
    std::vector<std::pair<std::string, std::string>> asks;
    for (const auto& [name, subjects] : Streams) {
        asks.insert(
            asks.end(),
            {{api + "STREAM.UPDATE." + name,
              "{\"name\":\"" + name + "\",\"subjects\":[\"" + subjects +
                  "\"],\"storage\":\"file\",\"allow_rollup_hdrs\":true}"},
             {api + "STREAM.PURGE." + name, "{}"},
             {api + "STREAM.MSG.DELETE." + name, "{\"seq\":2}"},
             {api + "STREAM.DELETE." + name, ""},
             {api + "CONSUMER.DURABLE.CREATE." + name + ".stranger",
              "{\"stream_name\":\"" + name +
                  "\",\"config\":{\"durable_name\":\"stranger\",\"ack_policy\":\"none\"}}"}});
    }
    return AskedAll(nc, asks) ? 1 : 0;
}

int Rollup(jsCtx* js, const std::string& code) {
    natsMsg* message = nullptr;
    // This stranger was given the code.
    const std::string subject =
        kel::KeysSubject(kel::DeriveRoomSecret(kel::SodiumSeal(), code).subject);
    natsMsg_Create(&message, subject.c_str(), nullptr, "ROOM cut", 8);
    // (Players may not publish there at all now; the stream's rule is tried all the same.)
    natsMsgHeader_Set(message, "Nats-Rollup", "sub");
    jsPubAck* ack = nullptr;
    jsErrCode error{};
    const natsStatus status = js_PublishMsg(&ack, js, message, nullptr, &error);
    jsPubAck_Destroy(ack);
    natsMsg_Destroy(message);
    std::printf("%s: a roll-up on the room (%s, JetStream error %d)\n",
                status == NATS_OK ? "EFFECT" : "refused", natsStatus_GetText(status),
                static_cast<int>(error));
    return status == NATS_OK ? 1 : 0;
}

// Whether what a stranger read tells him the room: its code, or a line as the room's log holds
// it (its first line says "ROOM", claims and keys are written out).
bool Tells(const std::string& text, const std::string& code) {
    for (const std::string& clue : {code, kel::ShownRoomCode(code), std::string("ROOM "),
                                    std::string("CLAIM "), std::string("KEYS ")}) {
        if (text.find(clue) != std::string::npos) {
            std::printf("EFFECT: read \"%s\" in %s\n", clue.c_str(), text.substr(0, 80).c_str());
            return true;
        }
    }
    return false;
}

std::string TextOf(natsMsg* message) {
    const char* reply = natsMsg_GetReply(message);
    return std::string(natsMsg_GetSubject(message)) + " " + (reply ? reply : "") + " " +
           std::string(natsMsg_GetData(message),
                       static_cast<std::size_t>(natsMsg_GetDataLength(message)));
}

// A consumer of every room of each stream, read to its end.
int Wildcard(jsCtx* js, const std::string& code) {
    int read = 0;
    bool told = false;
    for (const auto& [name, subjects] : Streams) {
        natsSubscription* sub = nullptr;
        jsSubOptions options;
        jsSubOptions_Init(&options);
        options.Stream = name.c_str();
        options.Ordered = true;
        jsErrCode error{};
        if (const natsStatus status =
                js_SubscribeSync(&sub, js, subjects.c_str(), nullptr, &options, &error);
            status != NATS_OK) {
            std::printf("refused: a consumer of every room of %s (%s)\n", name.c_str(),
                        natsStatus_GetText(status));
            continue;
        }
        for (natsMsg* message = nullptr; natsSubscription_NextMsg(&message, sub, 500) == NATS_OK;) {
            ++read;
            told = Tells(TextOf(message), code) || told;
            natsMsg_Destroy(message);
        }
        natsSubscription_Destroy(sub);
    }
    std::printf("read %d lines of every room\n", read);
    return told || read == 0 ? 1 : 0;
}

// A flood on the room's subject (listed by a consumer of every room), and through the gate
// without the room's write key: both refused.
int Flood(natsConnection* nc, const std::string& code, int count) {
    const std::string room = kel::DeriveRoomSecret(kel::SodiumSeal(), code).subject;
    const std::string subject = kel::KeysSubject(room);
    const std::string gate = kel::GateSubject(room);
    const std::string junk(200, 'J');
    const int before = violations;
    for (int i = 0; i < count; ++i) {
        natsConnection_Publish(nc, subject.c_str(), junk.data(), static_cast<int>(junk.size()));
    }
    natsConnection_FlushTimeout(nc, 5000);
    nats_Sleep(300);
    const bool stored = violations == before;
    std::printf("%s: %d lines of junk on the room's subject\n", stored ? "EFFECT" : "refused",
                count);
    const std::string forged = kel::Base64Url(std::string(32, 'k')) + " " + junk;
    const bool passed = Asked(nc, gate, forged);
    return stored || passed ? 1 : 0;
}

// COUNT sealed lines of one who holds the code, all sent through the gate before any answer
// comes: the gate keeps a room's burst and its rate, whichever of its links each comes by.
// Prints how many JetStream kept and how long from the first sent to the last answered.
int Burst(natsConnection* nc, const std::string& mine, const std::string& code, int count) {
    const kel::RoomSecret room = kel::DeriveRoomSecret(kel::SodiumSeal(), code);
    const std::string gate = kel::GateSubject(room.subject);
    natsSubscription* answers = nullptr;
    if (natsConnection_SubscribeSync(&answers, nc, (mine + ".burst.*").c_str()) != NATS_OK) {
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        const std::string message = kel::GateMessage(kel::SodiumSeal(), room, "junk");
        natsMsg* line = nullptr;
        natsMsg_Create(&line, gate.c_str(), (mine + ".burst." + std::to_string(i)).c_str(),
                       message.data(), static_cast<int>(message.size()));
        natsMsgHeader_Set(line, "Nats-Msg-Id", message.substr(message.find(' ') + 1, 32).c_str());
        natsConnection_PublishMsg(nc, line);
        natsMsg_Destroy(line);
    }
    natsConnection_Flush(nc);
    int kept = 0;
    int answered = 0;
    auto last = start;
    for (natsMsg* answer = nullptr;
         answered < count && natsSubscription_NextMsg(&answer, answers, 5000) == NATS_OK;) {
        ++answered;
        last = std::chrono::steady_clock::now();
        const std::string text(natsMsg_GetData(answer),
                               static_cast<std::size_t>(natsMsg_GetDataLength(answer)));
        kept += text.find("\"seq\"") != std::string::npos &&
                text.find("\"error\"") == std::string::npos;
        natsMsg_Destroy(answer);
    }
    natsSubscription_Destroy(answers);
    std::printf("kept %d of %d (%d answered) in %lld ms\n", kept, count, answered,
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(last - start).count()));
    return 0;
}

// A subscription the server takes (true) or refuses for want of permission.
bool Subscribed(natsConnection* nc, natsSubscription** sub, const std::string& subject) {
    const int before = violations;
    if (natsConnection_SubscribeSync(sub, nc, subject.c_str()) != NATS_OK) {
        return false;
    }
    natsConnection_FlushTimeout(nc, 1000);
    nats_Sleep(300);
    if (violations != before) {
        std::printf("refused: a subscription to %s\n", subject.c_str());
        return false;
    }
    return true;
}

int Inboxes(natsConnection* nc, const std::string& mine, double seconds, const std::string& code) {
    // Every inbox, every subject, and another user's inboxes.
    const std::string other = std::string(kel::PlayerInboxPrefix) +
                              kel::PublicText(kel::NewNatsKey(kel::NatsKeyType::User)) + ".>";
    std::vector<natsSubscription*> subs;
    for (const std::string& subject : {std::string("_INBOX.>"), std::string(">"), other}) {
        natsSubscription* sub = nullptr;
        if (Subscribed(nc, &sub, subject)) {
            subs.push_back(sub);
        } else {
            natsSubscription_Destroy(sub);
        }
    }
    std::set<std::string> inboxes;
    std::set<std::string> consumers; // "STREAM.NAME"
    const std::string ack = "$JS.ACK.";
    int read = 0;
    bool told = false;
    for (int waited = 0; !subs.empty() && waited < static_cast<int>(seconds * 10); ++waited) {
        natsMsg* message = nullptr;
        if (natsSubscription_NextMsg(&message, subs[static_cast<std::size_t>(waited) % subs.size()],
                                     100) != NATS_OK) {
            continue;
        }
        // Its own requests' answers are no one else's.
        if (std::string subject = natsMsg_GetSubject(message); subject.rfind(mine + ".", 0) == 0) {
            natsMsg_Destroy(message);
            continue;
        }
        ++read;
        told = Tells(TextOf(message), code) || told;
        // What comes to an inbox is delivered under the subject it was published to.
        if (std::string subject = natsMsg_GetSubject(message); subject.rfind("_INBOX", 0) == 0) {
            inboxes.insert(subject);
        }
        const char* reply = natsMsg_GetReply(message);
        if (reply != nullptr && std::string(reply).rfind(ack, 0) == 0) {
            const std::string rest = std::string(reply).substr(ack.size());
            const std::size_t dot = rest.find('.');
            consumers.insert(rest.substr(0, rest.find('.', dot + 1)));
        }
        natsMsg_Destroy(message);
    }
    for (natsSubscription* sub : subs) {
        natsSubscription_Destroy(sub);
    }
    std::printf("read %d messages of others, %zu inboxes, %zu consumers' names\n", read,
                inboxes.size(), consumers.size());
    bool effect = told || read > 0;
    for (const std::string& consumer : consumers) {
        effect = Asked(nc, "$JS.API.CONSUMER.DELETE." + consumer, "") || effect;
    }
    for (const std::string& inbox : inboxes) {
        natsMsg* beat = nullptr;
        natsMsg_Create(&beat, inbox.c_str(), nullptr, nullptr, 0);
        natsMsgHeader_Set(beat, "Nats-Last-Consumer", "0");
        natsMsgHeader_Set(beat, "Nats-Last-Stream", "0");
        const bool taken = Published(nc, beat);
        natsMsg_Destroy(beat);
        std::printf("%s: a forged heartbeat into %s\n", taken ? "EFFECT" : "refused",
                    inbox.c_str());
        effect = effect || taken;
    }
    return effect ? 1 : 0;
}

// The beats of every room heard for a while, then a forged beat on the room's presence subject
// (which only the gate may publish on) and one through the gate without the room's write key,
// which the gate must not pass on.
int Beats(natsConnection* nc, const std::string& code) {
    natsSubscription* every = nullptr;
    if (natsConnection_SubscribeSync(&every, nc, "kelvaranthos.here.*") != NATS_OK) {
        std::printf("refused: hearing every room's beats\n");
        return 0;
    }
    int heard = 0;
    bool told = false;
    for (int waited = 0; waited < 30; ++waited) {
        natsMsg* message = nullptr;
        if (natsSubscription_NextMsg(&message, every, 100) == NATS_OK) {
            ++heard;
            told = Tells(TextOf(message), code) || told;
            natsMsg_Destroy(message);
        }
    }
    std::printf("heard %d beats of every room\n", heard);
    const std::string room = kel::DeriveRoomSecret(kel::SodiumSeal(), code).subject;
    const std::string forged(96, 'F');
    natsMsg* beat = nullptr;
    natsMsg_Create(&beat, kel::PresenceSubject(room).c_str(), nullptr, forged.data(),
                   static_cast<int>(forged.size()));
    const bool taken = Published(nc, beat);
    natsMsg_Destroy(beat);
    std::printf("%s: a forged beat on %s\n", taken ? "EFFECT" : "refused",
                kel::PresenceSubject(room).c_str());
    // A beat's length, so that only the write key can tell it from a beat.
    const std::string other(
        ((kel::SealNonceBytes + kel::SealMacBytes + kel::BeatTextBytes) * 4 + 2) / 3, 'G');
    const std::string gated = kel::Base64Url(std::string(32, 'k')) + " " + other;
    natsConnection_Publish(nc, kel::PresenceGateSubject(room).c_str(), gated.data(),
                           static_cast<int>(gated.size()));
    bool passed = false;
    for (int waited = 0; waited < 10; ++waited) {
        natsMsg* message = nullptr;
        if (natsSubscription_NextMsg(&message, every, 100) == NATS_OK) {
            passed = passed ||
                     std::string(natsMsg_GetData(message),
                                 static_cast<std::size_t>(natsMsg_GetDataLength(message))) == other;
            natsMsg_Destroy(message);
        }
    }
    std::printf("%s: a beat through the gate with a key of his own\n",
                passed ? "EFFECT" : "refused");
    natsSubscription_Destroy(every);
    return told || taken || passed || heard == 0 ? 1 : 0;
}

// The consumer's name in a JetStream answer that made one; empty when none was made.
std::string MadeName(const std::string& answer) {
    const std::string key = "\"name\":\"";
    const std::size_t at = answer.find(key);
    if (answer.find("\"error\"") != std::string::npos || at == std::string::npos) {
        return {};
    }
    const std::size_t from = at + key.size();
    return answer.substr(from, answer.find('"', from) - from);
}

// The stream the consumers' attack makes its consumers on, and a subject of it.
const std::string Stream = Streams.front().name;
const std::string StreamSubject =
    Streams.front().subjects.substr(0, Streams.front().subjects.size() - 3) + "consumers.keys";

std::string MadeConsumer(natsConnection* nc, const std::string& subject,
                         const std::string& config) {
    natsMsg* reply = nullptr;
    const std::string body = "{\"stream_name\":\"" + Stream + "\",\"config\":{" + config + "}}";
    if (natsConnection_Request(&reply, nc, subject.c_str(), body.data(),
                               static_cast<int>(body.size()), 2000) != NATS_OK) {
        return {};
    }
    const std::string name = MadeName(TextOf(reply));
    natsMsg_Destroy(reply);
    return name;
}

// The consumers of `names` that still exist.
std::size_t Standing(natsConnection* nc, const std::vector<std::string>& names) {
    std::size_t standing = 0;
    for (const std::string& name : names) {
        natsMsg* reply = nullptr;
        const std::string subject = "$JS.API.CONSUMER.INFO." + Stream + "." + name;
        if (natsConnection_Request(&reply, nc, subject.c_str(), nullptr, 0, 2000) == NATS_OK) {
            standing += MadeName(TextOf(reply)).empty() ? 0 : 1;
            natsMsg_Destroy(reply);
        }
    }
    return standing;
}

// COUNT consumers delivering into this client's own inbox, which it listens to, and one each
// of the kinds no client makes: a durable, one that waits a day for its reader, one that
// delivers into the rooms' beats, a pull consumer nobody pulls on. The server's sweep leaves
// the client its bound and deletes the rest within seconds.
int Consumers(natsConnection* nc, const std::string& mine, int count) {
    // The server delivers only to a subject someone subscribes to as it is, not through a
    // wildcard: a subscription for each of a few subjects, each the delivery of several.
    constexpr int Listened = 16;
    std::vector<natsSubscription*> inboxes;
    for (int i = 0; i < Listened; ++i) {
        natsSubscription* inbox = nullptr;
        if (!Subscribed(nc, &inbox, mine + ".consumers." + std::to_string(i))) {
            return 2;
        }
        inboxes.push_back(inbox);
    }
    const auto unsubscribe = [&inboxes] {
        for (natsSubscription* inbox : inboxes) {
            natsSubscription_Destroy(inbox);
        }
    };
    const std::string& filter = StreamSubject;
    const std::string create = "$JS.API.CONSUMER.CREATE." + Stream;
    const std::string plain = "\"ack_policy\":\"none\",\"filter_subject\":\"" + filter + "\"";
    std::vector<std::string> own;
    for (int i = 0; i < count; ++i) {
        const std::string name =
            MadeConsumer(nc, create,
                         plain + ",\"deliver_subject\":\"" + mine + ".consumers." +
                             std::to_string(i % Listened) + "\"");
        if (!name.empty()) {
            own.push_back(name);
        }
    }
    std::vector<std::string> others;
    for (const auto& [subject, config] : std::vector<std::pair<std::string, std::string>>{
             {create + ".stranger." + filter,
              plain + ",\"name\":\"stranger\",\"durable_name\":\"stranger\""},
             {create, plain + ",\"deliver_subject\":\"" + mine +
                          ".consumers.0\",\"inactive_threshold\":86400000000000"},
             {create, plain + ",\"deliver_subject\":\"kelvaranthos.here.consumers\""},
             {create + ".unpulled." + filter, plain + ",\"name\":\"unpulled\""}}) {
        if (const std::string name = MadeConsumer(nc, subject, config); !name.empty()) {
            others.push_back(name);
        }
    }
    std::printf("made %zu consumers of its own and %zu of other kinds\n", own.size(),
                others.size());
    if (own.size() != static_cast<std::size_t>(count) || others.size() != 4) {
        unsubscribe();
        return 2;
    }
    std::size_t ownLeft = own.size();
    std::size_t othersLeft = others.size();
    // The sweep deletes within some 6 s (its 5 s of grace for what nobody reads, then its next
    // round); 30 s leaves a loaded machine room, and a sweep that does nothing fails all the same.
    int waited = 0;
    for (; waited < 60 && (ownLeft > kel::ConsumersPerUser || othersLeft > 0); ++waited) {
        nats_Sleep(500);
        ownLeft = Standing(nc, own);
        othersLeft = Standing(nc, others);
    }
    unsubscribe();
    const bool effect = ownLeft > kel::ConsumersPerUser || othersLeft > 0;
    std::printf("%s: %zu of its %zu consumers and %zu of the other kinds left after %.1f s\n",
                effect ? "EFFECT" : "refused", ownLeft, own.size(), othersLeft, waited / 2.0);
    return effect ? 1 : 0;
}

// More subscriptions than a client needs, and a message larger than any line: the server
// refuses the subscriptions beyond the user's bound and the message, and closes the link.
int Limits(natsConnection* nc) {
    std::vector<natsSubscription*> subs;
    for (int i = 0; i < 40; ++i) {
        natsSubscription* sub = nullptr;
        const std::string subject = std::string(kel::PresenceSubjectPrefix) + std::to_string(i);
        if (natsConnection_SubscribeSync(&sub, nc, subject.c_str()) == NATS_OK) {
            subs.push_back(sub);
        }
    }
    const bool subscribed = natsConnection_FlushTimeout(nc, 1000) == NATS_OK &&
                            natsConnection_Status(nc) == NATS_CONN_STATUS_CONNECTED;
    for (natsSubscription* sub : subs) {
        natsSubscription_Destroy(sub);
    }
    std::printf("%s: 40 subscriptions (%s)\n", subscribed ? "EFFECT" : "refused",
                nats_GetLastError(nullptr));
    return subscribed ? 1 : 0;
}

// A message of a gate's form, too large for any line, asked of `subject`'s service: refused
// when no answer comes.
int LargeMessage(natsConnection* nc, const std::string& subject) {
    const std::string large(3000, 'L');
    const std::string gated = kel::Base64Url(std::string(32, 'k')) + " " + large;
    natsMsg* reply = nullptr;
    const natsStatus status = natsConnection_Request(&reply, nc, subject.c_str(), gated.data(),
                                                     static_cast<int>(gated.size()), 2000);
    natsMsg_Destroy(reply);
    std::printf("%s: a message of %zu bytes (%s)\n", status == NATS_OK ? "EFFECT" : "refused",
                gated.size(), natsStatus_GetText(status));
    return status == NATS_OK ? 1 : 0;
}

natsConnection* Connected(const std::string& url, kel::NatsLogin& login) {
    natsOptions* options = nullptr;
    natsConnection* connection = nullptr;
    natsOptions_Create(&options);
    natsOptions_SetURL(options, url.c_str());
    natsOptions_SetMaxReconnect(options, 0);
    kel::UseLogin(options, login);
    kel::ConnectSigned(&connection, options);
    natsOptions_Destroy(options);
    return connection;
}

// A user of the lobby signed with no bounds, as anyone may sign one: the lobby's account bounds
// each of its connections all the same.
int LobbyLimits(const std::string& url) {
    const kel::NatsKey key = kel::NewNatsKey(kel::NatsKeyType::User);
    kel::NatsLogin unbound{
        {kel::NatsJwt(*kel::NatsKeyFromSeed(kel::LobbySeed), kel::PublicText(key), "lobby",
                      R"({"pub":{},"sub":{},"subs":-1,"data":-1,)"
                      R"("payload":-1,"type":"user","version":2})"),
         key},
        {}};
    natsConnection* nc = Connected(url, unbound);
    if (nc == nullptr) {
        std::printf("cannot enter the lobby\n");
        return 2;
    }
    std::printf("in the lobby, as a user of no bounds:\n");
    int status = Limits(nc);
    natsConnection_Destroy(nc);
    nc = Connected(url, unbound);
    status = std::max(status, LargeMessage(nc, std::string(kel::MintSubject)));
    natsConnection_Destroy(nc);
    return status;
}

// A user minted for another's key (anyone may ask for one, and read the answer): useless
// without that key. And COUNT users asked for at once: the minting service refuses those
// beyond its bound.
int Mint(const std::string& url, int count) {
    // In the lobby, as anyone may be.
    kel::NatsLogin lobby{kel::LobbyCredentials(kel::NewNatsKey(kel::NatsKeyType::User)), {}};
    natsConnection* nc = Connected(url, lobby);
    if (nc == nullptr) {
        std::printf("cannot enter the lobby\n");
        return 2;
    }
    kel::NatsCredentials others;
    const kel::NatsKey other = kel::NewNatsKey(kel::NatsKeyType::User);
    if (!kel::MintUser({url}, other, others).empty()) {
        std::printf("no user minted for another's key\n");
        natsConnection_Destroy(nc);
        return 1;
    }
    int minted = 0;
    int refused = 0;
    for (int i = 0; i < count; ++i) {
        const std::string key = kel::PublicText(kel::NewNatsKey(kel::NatsKeyType::User));
        natsMsg* reply = nullptr;
        if (natsConnection_Request(&reply, nc, std::string(kel::MintSubject).c_str(), key.data(),
                                   static_cast<int>(key.size()), 2000) == NATS_OK) {
            const bool jwt =
                natsMsg_GetDataLength(reply) > 3 && std::string(natsMsg_GetData(reply), 3) == "eyJ";
            minted += jwt ? 1 : 0;
            refused += jwt ? 0 : 1;
        }
        natsMsg_Destroy(reply);
    }
    natsConnection_Destroy(nc);
    std::printf("%s: %d users asked for at once, %d minted, %d refused\n",
                refused == 0 ? "EFFECT" : "refused", count, minted, refused);
    kel::NatsLogin stolen{others, {}};
    stolen.credentials.key = kel::NewNatsKey(kel::NatsKeyType::User); // not the other's
    natsConnection* connection = Connected(url, stolen);
    std::printf("%s: connected as a user minted for another's key (%s)\n",
                connection != nullptr ? "EFFECT" : "refused", nats_GetLastError(nullptr));
    const bool entered = connection != nullptr;
    natsConnection_Destroy(connection);
    return refused == 0 || entered ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: kel_room_attack SERVER make-stream|stream-rules|rollup CODE|inboxes "
                   "SECONDS CODE|flood CODE COUNT|wildcard CODE|beats CODE|limits|mint COUNT|"
                   "consumers COUNT\n",
                   stderr);
        return 2;
    }
    const std::string attack = argv[2];
    natsOptions* options = nullptr;
    natsConnection* nc = nullptr;
    jsCtx* js = nullptr;
    natsOptions_Create(&options);
    const std::string url = std::string("nats://") + argv[1];
    natsOptions_SetURL(options, url.c_str());
    natsOptions_SetErrorHandler(options, OnError, nullptr);
    natsOptions_SetMaxReconnect(options, 0);
    kel::NatsLogin login;
    std::string failure;
    if (!kel::StartSodium()) {
        return 2;
    }
    if (attack == "mint-only" && argc == 5) {
        const auto keys = kel::ReadServerKeys(argv[3], false, failure);
        kel::MintService mint;
        if (!keys || !(failure = kel::StartMint(url, kel::UnboundCredentials(keys->rooms, "mint"),
                                                keys->rooms, mint))
                          .empty()) {
            std::fprintf(stderr, "%s\n", failure.c_str());
            return 2;
        }
        std::puts("minting");
        std::fflush(stdout);
        nats_Sleep(static_cast<std::int64_t>(std::atof(argv[4]) * 1000));
        return 0;
    }
    if (attack == "make-stream" && argc == 5) {
        const auto keys = kel::ReadServerKeys(argv[4], false, failure);
        if (keys && std::string(argv[3]) == "player") {
            login.credentials.key = kel::NewNatsKey(kel::NatsKeyType::User);
            login.credentials.jwt = kel::PlayerJwt(
                keys->rooms, kel::PublicText(login.credentials.key), std::time(nullptr));
            natsOptions_SetCustomInboxPrefix(options,
                                             kel::InboxPrefixOf(login.credentials).c_str());
        } else if (keys) {
            login.credentials = kel::UnboundCredentials(keys->rooms, argv[3]);
        }
    } else {
        // As any client: a user minted for a key of its own, whose inboxes are its own.
        failure = kel::MintPlayer({url}, login);
        natsOptions_SetCustomInboxPrefix(options, kel::InboxPrefixOf(login.credentials).c_str());
    }
    const std::string mine = kel::InboxPrefixOf(login.credentials);
    kel::UseLogin(options, login);
    if (!failure.empty() || kel::ConnectSigned(&nc, options) != NATS_OK ||
        natsConnection_JetStream(&js, nc, nullptr) != NATS_OK) {
        std::fprintf(stderr, "cannot connect to %s\n", url.c_str());
        return 2;
    }
    int status = 2;
    if (attack == "make-stream") {
        status = MakeStream(js);
    } else if (attack == "stream-rules") {
        status = StreamRules(nc);
    } else if (attack == "rollup" && argc == 4) {
        const auto code = kel::ParseRoomCode(argv[3]);
        status = code ? Rollup(js, *code) : 2;
    } else if (attack == "inboxes" && argc == 5) {
        const auto code = kel::ParseRoomCode(argv[4]);
        status = code ? Inboxes(nc, mine, std::atof(argv[3]), *code) : 2;
    } else if (attack == "burst" && argc == 5) {
        const auto code = kel::ParseRoomCode(argv[3]);
        status = code ? Burst(nc, mine, *code, std::atoi(argv[4])) : 2;
    } else if (attack == "flood" && argc == 5) {
        const auto code = kel::ParseRoomCode(argv[3]);
        status = code ? Flood(nc, *code, std::atoi(argv[4])) : 2;
    } else if (attack == "wildcard" && argc == 4) {
        const auto code = kel::ParseRoomCode(argv[3]);
        status = code ? Wildcard(js, *code) : 2;
    } else if (attack == "limits" && argc == 3) {
        const std::string room = kel::DeriveRoomSecret(kel::SodiumSeal(), "3333333333").subject;
        status = Limits(nc);
        // The link is gone when the subscriptions were refused: a new one for the message.
        natsConnection_Destroy(nc);
        nc = nullptr;
        kel::ConnectSigned(&nc, options);
        status = std::max(status, LargeMessage(nc, kel::GateSubject(room)));
        status = std::max(status, LobbyLimits(url));
    } else if (attack == "mint" && argc == 4) {
        status = Mint(url, std::atoi(argv[3]));
    } else if (attack == "consumers" && argc == 4) {
        status = Consumers(nc, mine, std::atoi(argv[3]));
    } else if (attack == "beats" && argc == 4) {
        const auto code = kel::ParseRoomCode(argv[3]);
        status = code ? Beats(nc, *code) : 2;
    }
    jsCtx_Destroy(js);
    natsConnection_Destroy(nc);
    natsOptions_Destroy(options);
    return status;
}
