// Writes into a room what no honest client writes, for the fault tests:
//   kel_room_inject SERVER CODE junk               bytes that are no line at all, and lines
//                                                  that are not well formed
//   kel_room_inject SERVER CODE forged SEAT KEYS   a line of keys for SEAT signed by a key
//                                                  that does not own it
//   kel_room_inject SERVER CODE seat SEEDFILE SEAT KEYS
//                                                  a line of keys signed by SEAT's own key
//                                                  (from its seed file), at the next index
//   kel_room_inject SERVER CODE digest SEEDFILE SEAT
//                                                  a digest that no game has, signed by SEAT's
//                                                  own key, at the prompt the game is at
//   kel_room_inject SERVER CODE claim SEAT SEEDFILE
//                                                  claims SEAT with a new key, whose seed it
//                                                  writes to SEEDFILE
//   kel_room_inject SERVER CODE unreadable SEEDFILE SEAT
//                                                  lines signed by SEAT's own key that no
//                                                  client can read: a kind no client knows,
//                                                  keys holding an Enter, a malformed digest
//   kel_room_inject SERVER CODE flood COUNT [BYTES]
//                                                  COUNT sealed lines of BYTES (200) of junk, as
//                                                  one who holds the code may write them; prints
//                                                  "full N" when the store had no room for N
//   kel_room_inject SERVER CODE room VERSION       makes the room, as a program of VERSION
//   kel_room_inject SERVER CODE twice SEEDFILE SEAT KEYS
//                                                  a line of keys signed by SEAT's own key,
//                                                  published after the room's last line, then
//                                                  the same again after the same line, as a
//                                                  client does whose answer was lost; prints
//                                                  "first ANSWER" and "again ANSWER" (done,
//                                                  refused or failed)
//   kel_room_inject SERVER CODE last               writes nothing
// Prints the room's last sequence after writing.

#include "journal/KeyFile.h"
#include "online/RoomCode.h"
#include "online/RoomLog.h"
#include "online/RoomSeal.h"
#include "platform/online/RoomServer.h"
#include "platform/online/SeatKey.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace {

using namespace kel;

int Usage() {
    std::fputs("usage: kel_room_inject SERVER CODE junk|forged SEAT KEYS|seat SEEDFILE SEAT "
               "KEYS|digest SEEDFILE SEAT|claim SEAT SEEDFILE|unreadable SEEDFILE SEAT|room "
               "VERSION|last\n",
               stderr);
    return 2;
}

std::optional<SeatKey> KeyFromFile(const char* path) {
    std::ifstream file(path);
    std::string text;
    std::getline(file, text);
    const auto seed = FromBase64Url(text);
    return seed ? SeatKeyFromSeed(*seed) : std::nullopt;
}

std::string SignedBy(const SeatKey& key, const std::string& code, SignedLine line) {
    line.signature = Sign(key, SignedText(code, line));
    return EncodeSignedLine(line);
}

// The index the game waits for next, as far as the log shows: every line of keys that its
// seat's owner signed.
// The room's seal: this stranger knows the code.
RoomSecret SecretOf(const std::string& code) {
    return DeriveRoomSecret(SodiumSeal(), code);
}

// Through the gate, with the room's write key.
std::string Sealed(const std::string& code, const std::string& line) {
    return GateMessage(SodiumSeal(), SecretOf(code), line);
}

std::int64_t NextIndex(RoomServer& server, const std::string& roomSubject, const std::string& code,
                       std::uint64_t last) {
    server.Follow(roomSubject);
    RoomState room = NewRoomState(code, "");
    room.made = true; // whatever its version
    std::uint64_t read = 0;
    std::int64_t index = 0;
    for (int wait = 0; read < last && wait < 100; ++wait) {
        for (const RoomMessage& message : server.Take()) {
            read = message.sequence;
            const auto line = OpenLine(SodiumSeal(), SecretOf(code), message.bytes);
            ReadRoomLine(room, line ? *line : std::string(), Verifier());
        }
        server.WaitForLine(0.1);
    }
    for (const KeyLine& line : room.waiting) {
        index = std::max(index, line.index + 1);
    }
    return index;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4 || !StartSodium()) {
        return Usage();
    }
    const std::string kind = argv[3];
    const auto code = ParseRoomCode(argv[2]);
    if (!code) {
        return Usage();
    }
    RoomServer server;
    if (const std::string failure = server.Connect(argv[1]); !failure.empty()) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        return 1;
    }
    // The room's lines are on its keys subject, its digests on their own.
    const std::string room = SecretOf(*code).subject;
    const std::string subject = KeysSubject(room);
    std::string failure;
    std::uint64_t sequence = 0;
    if (kind == "last") {
    } else if (kind == "room" && argc == 5) {
        server.Publish(subject, Sealed(*code, RoomMadeLine(argv[4])), 0, sequence);
    } else if (kind == "junk") {
        for (const std::string& junk :
             {std::string("\0\xff\x80\n KEYS 1 0", 12), std::string(), std::string("ROOM 1.0.0"),
              std::string("KEYS 2 1 short 1A"), std::string(900, 'K'),
              std::string("CLAIM 2 0 ") + std::string(86, '*') + " x"}) {
            // Junk as a stranger without the code writes it (the gate refuses it), and
            // sealed as one with it.
            server.PublishAnyway(subject, junk);
            server.PublishAnyway(subject, Sealed(*code, junk));
        }
    } else if (kind == "flood" && (argc == 5 || argc == 6)) {
        const auto bytes = static_cast<std::size_t>(argc == 6 ? std::atoi(argv[5]) : 200);
        int full = 0;
        for (int i = 0; i < std::atoi(argv[4]); ++i) {
            full += server.PublishAnyway(subject, Sealed(*code, std::string(bytes, 'J'))) ==
                    Published::Full;
        }
        if (full > 0) {
            std::printf("full %d\n", full);
        }
    } else if (kind == "claim" && argc == 6) {
        const SeatKey key = NewSeatKey();
        std::ofstream(argv[5]) << Base64Url(key.seed) << "\n";
        server.PublishAnyway(subject,
                             ClaimLine(*code, std::atoi(argv[4]), key.publicKey, Signer(key)));
    } else if (kind == "unreadable" && argc == 6) {
        const std::optional<SeatKey> key = KeyFromFile(argv[4]);
        if (!key) {
            std::fprintf(stderr, "cannot read the seed in %s\n", argv[4]);
            return 1;
        }
        const int seat = std::atoi(argv[5]);
        const std::uint64_t last = server.LastSequence(subject, failure);
        const std::int64_t index = NextIndex(server, room, *code, last);
        for (const SignedLine& line : {SignedLine{"NEWS", seat, index, {}, "the end"},
                                       SignedLine{"KEYS", seat, index, {}, "1A\\x0D2"},
                                       SignedLine{"DIGEST", seat, index, {}, "not a digest"}}) {
            server.PublishAnyway(line.kind == "DIGEST" ? DigestsSubject(room) : subject,
                                 Sealed(*code, SignedBy(*key, *code, line)));
        }
    } else if (kind == "twice" && argc == 7) {
        const std::optional<SeatKey> key = KeyFromFile(argv[4]);
        if (!key) {
            std::fprintf(stderr, "cannot read the seed in %s\n", argv[4]);
            return 1;
        }
        const std::uint64_t last = server.LastSequence(subject, failure);
        const std::int64_t index = NextIndex(server, room, *code, last);
        const std::string line =
            Sealed(*code, KeysLine(*code, std::atoi(argv[5]), index,
                                   ParseKeyFile(std::string(argv[6]) + "\\-"), Signer(*key)));
        const char* answers[] = {"done", "refused", "failed", "full"};
        for (const char* attempt : {"first", "again"}) {
            Published answer = Published::Failed;
            // A server lost meanwhile is waited for, as a client waits for it.
            for (int tries = 0; tries < 60 && answer == Published::Failed; ++tries) {
                answer = server.Publish(subject, line, last, sequence);
                if (answer == Published::Failed) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(500));
                }
            }
            std::printf("%s %s\n", attempt, answers[static_cast<int>(answer)]);
            std::fflush(stdout);
            if (std::string(attempt) == "first" && std::getenv("KEL_INJECT_PAUSE") != nullptr) {
                // The test kills the stream's leader here, between the two.
                std::this_thread::sleep_for(
                    std::chrono::milliseconds(std::atoi(std::getenv("KEL_INJECT_PAUSE"))));
            }
        }
    } else if ((kind == "forged" && argc == 6) || (kind == "seat" && argc == 7) ||
               (kind == "digest" && argc == 6)) {
        std::optional<SeatKey> key = NewSeatKey();
        if (kind != "forged") {
            std::ifstream file(argv[4]);
            std::string text;
            std::getline(file, text);
            const auto seed = FromBase64Url(text);
            key = seed ? SeatKeyFromSeed(*seed) : std::nullopt;
            if (!key) {
                std::fprintf(stderr, "cannot read the seed in %s\n", argv[4]);
                return 1;
            }
        }
        const bool digest = kind == "digest";
        const int seat = std::atoi(argv[digest ? argc - 1 : argc - 2]);
        const std::uint64_t last = server.LastSequence(subject, failure);
        const std::int64_t index = NextIndex(server, room, *code, last);
        server.PublishAnyway(
            digest ? DigestsSubject(room) : subject,
            Sealed(*code, digest ? DigestLine(*code, seat, index, 0xbadbadbadull, Signer(*key))
                                 : KeysLine(*code, seat, index,
                                            ParseKeyFile(std::string(argv[argc - 1]) + "\\-"),
                                            Signer(*key))));
    } else {
        return Usage();
    }
    std::printf("%llu\n", static_cast<unsigned long long>(server.LastSequence(subject, failure)));
    return 0;
}
