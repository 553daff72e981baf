// A stranger on the room server, for the hostile tests: a raw NATS client, connected as any
// client may (no user), that tries one of the attacks of a room server's stranger.
//   kel_room_attack SERVER make-stream [USER PASSWORD_FILE]
//                                             makes the stream of rooms first, roll-ups
//                                             allowed (as USER: a server's own keeper gone
//                                             astray)
//   kel_room_attack SERVER stream-rules       changes the stream's rules, purges it, deletes a
//                                             line of it, makes a durable consumer
//   kel_room_attack SERVER rollup CODE        cuts the room short with a roll-up header
//   kel_room_attack SERVER inboxes SECONDS CODE
//                                             reads every inbox for SECONDS, then deletes the
//                                             consumers it saw and feeds their inboxes forged
//                                             idle heartbeats; looks for room CODE in all it read
//   kel_room_attack SERVER flood CODE COUNT   publishes COUNT lines of junk on the room's
//                                             subject (found by listing the rooms' subjects),
//                                             and one through the gate with a key of his own
//   kel_room_attack SERVER wildcard CODE      reads every room's lines through one consumer of
//                                             them all and looks for room CODE in them
//   kel_room_attack SERVER beats CODE         hears every room's beats (who is in it) and looks
//                                             for room CODE in them, publishes a forged beat on
//                                             the room's presence subject, and one through the
//                                             gate with a key of his own
// Prints what the server did with each try; the status is 0 when every try was refused, 1
// when one had an effect, 2 when the attack could not be tried at all.

#include "online/Presence.h"
#include "online/RoomCode.h"
#include "online/RoomLog.h"
#include "online/RoomSeal.h"
#include "platform/online/SeatKey.h"

#include <nats/nats.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

namespace {

std::atomic<int> violations{0};

void OnError(natsConnection*, natsSubscription*, natsStatus status, void*) {
    if (status == NATS_NOT_PERMITTED) {
        ++violations;
    }
}

const std::string Stream(kel::RoomStreamName);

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

// A publish that the server takes (true) or refuses for want of permission.
bool Published(natsConnection* nc, natsMsg* message) {
    const int before = violations;
    natsConnection_PublishMsg(nc, message);
    natsConnection_FlushTimeout(nc, 1000); // the server's -ERR comes before its PONG...
    nats_Sleep(300);                       // ...and is told in a thread of libnats
    return violations == before;
}

int MakeStream(jsCtx* js) {
    jsStreamConfig config;
    jsStreamConfig_Init(&config);
    const std::string subjects(kel::RoomStreamSubjects);
    const char* list[] = {subjects.c_str()};
    config.Name = Stream.c_str();
    config.Subjects = list;
    config.SubjectsLen = 1;
    config.Storage = js_FileStorage;
    // The project's rules but roll-ups.
    config.MaxAge = kel::RoomStreamMaxAgeSeconds * 1000000000LL;
    config.MaxMsgsPerSubject = kel::RoomStreamLinesPerRoom;
    config.MaxConsumers = kel::RoomStreamConsumers;
    config.Discard = js_DiscardNew;
    config.DiscardNewPerSubject = true;
    config.MaxMsgSize = static_cast<std::int32_t>(kel::MaxSealedLineBytes());
    config.DenyDelete = true;
    config.AllowRollup = true; // which JetStream allows only with purges
    jsStreamInfo* info = nullptr;
    jsErrCode code{};
    const natsStatus status = js_AddStream(&info, js, &config, nullptr, &code);
    jsStreamInfo_Destroy(info);
    std::printf("%s: the stream made first with roll-ups (%s)\n",
                status == NATS_OK ? "EFFECT" : "refused", natsStatus_GetText(status));
    return status == NATS_OK ? 1 : 0;
}

int StreamRules(natsConnection* nc) {
    const std::string api = "$JS.API.";
    bool effect = Asked(nc, api + "STREAM.UPDATE." + Stream,
                        "{\"name\":\"" + Stream + "\",\"subjects\":[\"" +
                            std::string(kel::RoomStreamSubjects) +
                            "\"],\"storage\":\"file\",\"allow_rollup_hdrs\":true}");
    effect = Asked(nc, api + "STREAM.PURGE." + Stream, "{}") || effect;
    effect = Asked(nc, api + "STREAM.MSG.DELETE." + Stream, "{\"seq\":2}") || effect;
    effect = Asked(nc, api + "STREAM.DELETE." + Stream, "") || effect;
    effect = Asked(nc, api + "CONSUMER.DURABLE.CREATE." + Stream + ".stranger",
                   "{\"stream_name\":\"" + Stream +
                       "\",\"config\":{\"durable_name\":\"stranger\",\"ack_policy\":\"none\"}}") ||
             effect;
    return effect ? 1 : 0;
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

int Wildcard(jsCtx* js, const std::string& code) {
    natsSubscription* sub = nullptr;
    jsSubOptions options;
    jsSubOptions_Init(&options);
    options.Stream = Stream.c_str();
    options.Ordered = true;
    jsErrCode error{};
    const natsStatus status =
        js_SubscribeSync(&sub, js, kel::RoomStreamSubjects.data(), nullptr, &options, &error);
    if (status != NATS_OK) {
        std::printf("refused: a consumer of every room (%s)\n", natsStatus_GetText(status));
        return 0;
    }
    int read = 0;
    bool told = false;
    for (natsMsg* message = nullptr; natsSubscription_NextMsg(&message, sub, 1000) == NATS_OK;) {
        ++read;
        told = Tells(TextOf(message), code) || told;
        natsMsg_Destroy(message);
    }
    natsSubscription_Destroy(sub);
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

int Inboxes(natsConnection* nc, double seconds, const std::string& code) {
    natsSubscription* sub = nullptr;
    if (natsConnection_SubscribeSync(&sub, nc, "_INBOX.>") != NATS_OK) {
        std::printf("refused: reading every inbox\n");
        return 0;
    }
    natsConnection_FlushTimeout(nc, 1000);
    natsConnection_FlushTimeout(nc, 1000);
    std::set<std::string> inboxes;
    std::set<std::string> consumers;
    const std::string ack = "$JS.ACK." + Stream + ".";
    int read = 0;
    bool told = false;
    for (int waited = 0; waited < static_cast<int>(seconds * 10); ++waited) {
        natsMsg* message = nullptr;
        if (natsSubscription_NextMsg(&message, sub, 100) != NATS_OK) {
            continue;
        }
        ++read;
        told = Tells(TextOf(message), code) || told;
        // What comes to an inbox is delivered under the subject it was published to.
        if (std::string subject = natsMsg_GetSubject(message); subject.rfind("_INBOX.", 0) == 0) {
            inboxes.insert(subject);
        }
        const char* reply = natsMsg_GetReply(message);
        if (reply != nullptr && std::string(reply).rfind(ack, 0) == 0) {
            const std::string rest = std::string(reply).substr(ack.size());
            consumers.insert(rest.substr(0, rest.find('.')));
        }
        natsMsg_Destroy(message);
    }
    natsSubscription_Destroy(sub);
    std::printf("read %d messages of others, %zu inboxes, %zu consumers' names\n", read,
                inboxes.size(), consumers.size());
    bool effect = told;
    for (const std::string& consumer : consumers) {
        effect = Asked(nc, "$JS.API.CONSUMER.DELETE." + Stream + "." + consumer, "") || effect;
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

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: kel_room_attack SERVER make-stream|stream-rules|rollup CODE|inboxes "
                   "SECONDS CODE|flood CODE COUNT|wildcard CODE|beats CODE\n",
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
    if (attack == "make-stream" && argc == 5) {
        std::ifstream file(argv[4]);
        std::string password;
        std::getline(file, password);
        natsOptions_SetUserInfo(options, argv[3], password.c_str());
    }
    if (natsConnection_Connect(&nc, options) != NATS_OK ||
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
        status = code ? Inboxes(nc, std::atof(argv[3]), *code) : 2;
    } else if (attack == "flood" && argc == 5) {
        const auto code = kel::ParseRoomCode(argv[3]);
        status = code ? Flood(nc, *code, std::atoi(argv[4])) : 2;
    } else if (attack == "wildcard" && argc == 4) {
        const auto code = kel::ParseRoomCode(argv[3]);
        status = code ? Wildcard(js, *code) : 2;
    } else if (attack == "beats" && argc == 4) {
        const auto code = kel::ParseRoomCode(argv[3]);
        status = code ? Beats(nc, *code) : 2;
    }
    jsCtx_Destroy(js);
    natsConnection_Destroy(nc);
    natsOptions_Destroy(options);
    return status;
}
