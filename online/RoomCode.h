#pragma once

// Room codes and the subjects they name. A code is what friends read to each other, so it
// uses twenty symbols that neither look nor sound like one another (no 0/O/Q/D, 1/I/L/J,
// 2/Z, 5/S, 8/B, U/V), ten of them: 20^10 is about 2^43, too many to guess. It is checked
// symbol by symbol as it is typed. No subject holds it: a room's subject is a digest of it
// (online/RoomSeal.h).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kel {

inline constexpr std::string_view RoomCodeSymbols = "34679ACEFGHKMNPRTWXY";
inline constexpr std::size_t RoomCodeLength = 10;

// Every room is a subject under this prefix, its log the stream's messages on the room's two
// subjects below it (online/RoomSeal.h: keys and digests). The rooms are spread over
// RoomStreamCount streams by the first hex digit of the room's subject, which the subject
// carries again as a token of its own ("kelvaranthos.room.a.a3...", NATS's wildcards match
// whole tokens only): one stream holds every message of a room, and nats-server serves the
// streams on several processors (a lock a stream), a cluster's servers each leading some.
inline constexpr std::string_view RoomSubjectPrefix = "kelvaranthos.room.";
inline constexpr int RoomStreamCount = 16;
struct RoomStream {
    std::string name;     // "KELVARANTHOS_ROOMS_A"
    std::string subjects; // "kelvaranthos.room.a.*.*"
};
// Every stream of rooms, the first hex digit's 0 to f in order.
std::vector<RoomStream> RoomStreams();
// The stream that keeps the room of `subject` (a room's subject or one of its lines'); empty
// for any other subject.
std::string RoomStreamOf(std::string_view subject);
// The streams' rules, which only the server's keeper (kelvaranthos-keeper) sets, and which
// every client checks before it plays there, the same for every stream but its name and
// subjects: a room's lines expire 30 days after each was written (JetStream 2.9 ages messages
// one by one), and a room holds at most 100000 (a whole game is some thousand with its
// digests); a full room refuses new lines rather than dropping its first ones (discard "new"
// per subject). No line is ever deleted, purged or rolled up. At most RoomStreamConsumers
// readers at once a stream. File storage, one replica on a server alone and three on a
// cluster of three servers or more (RoomStreamReplicas), so that a cluster loses no room with
// one of its servers; a client plays on a stream of any number of replicas.
inline constexpr std::int64_t RoomStreamMaxAgeSeconds = 30LL * 24 * 3600;
inline constexpr std::int64_t RoomStreamLinesPerRoom = 100000;
inline constexpr std::int64_t RoomStreamConsumers = 10000;

// The replicas the keeper gives the stream on a cluster of `servers`: three keep every line
// through the loss of any one server (a majority of two still agrees); two would stop with
// either, so a cluster of two keeps one, as a server alone does.
constexpr std::int64_t RoomStreamReplicas(int servers) {
    return servers >= 3 ? 3 : 1;
}

// A new code from random bytes (each byte below 240 gives one symbol, so every symbol is
// equally likely); nothing when the bytes run out first. 32 bytes are nearly always enough.
std::optional<std::string> RoomCodeFromBytes(std::span<const std::uint8_t> bytes);

// The code as stored: ten symbols in capitals. Accepts what a person types: small letters,
// and one dash or space between the two halves; refuses everything else.
std::optional<std::string> ParseRoomCode(std::string_view typed);

// What is wrong with a typed code that ParseRoomCode refuses, for the person who typed it
// ("it holds B, D and 1, which are not among a code's symbols ..."); empty for a good code.
std::string RoomCodeProblem(std::string_view typed);

// "ACE34-MNPRT": the code as shown to be read aloud.
std::string ShownRoomCode(const std::string& code);

} // namespace kel
