#pragma once

// Who is in a room now: beside the room's log, never in it. Every program in a room says, every
// BeatSeconds, that it is there and which seats it plays (a beat); a seat none of whose programs
// has been heard for SilentSeconds has left the room, and is back when one is heard again. So the
// others read "Eve has left the room" within about ten seconds of a kill, a closed terminal or a
// closed tab, instead of waiting for her as while she thinks.
//
// A beat is a short line of text, padded to one length, sealed with the room's key as its lines
// are (online/RoomSeal.h), and sent with the room's write key to the server's gate on
// "kelvaranthos.gate.here." and the room's hex digits. The gate alone publishes it, on
// "kelvaranthos.here." and the same digits: a plain subject of the server, outside the stream of
// rooms, so nothing of it is kept. A stranger without the code can neither send a beat nor read
// one; he sees that sealed beats of one length pass, as he sees sealed lines pass.
//
// A beat is not signed: whoever holds the code could make the line say a wrong thing about who is
// there, never anything about the game, which only the log decides. Signing every beat would cost
// the page tens of milliseconds a beat.
//
// Nothing is judged while this program does not hear its own beats (the server out of reach, or
// a server whose gate carries no beats): then nobody is said to have left. A program that has
// just come in judges only once it has heard for SilentSeconds, so that nobody is said to have
// left before his beats have had the time to come.

#include "online/RoomLog.h"
#include "online/RoomSeal.h"

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kel {

inline constexpr std::string_view PresenceGatePrefix = "kelvaranthos.gate.here.";
inline constexpr std::string_view PresenceSubjectPrefix = "kelvaranthos.here.";
inline constexpr double BeatSeconds = 2;
inline constexpr double SilentSeconds = 7;
inline constexpr double BackSeconds = 10; // how long "Eve is back" is said

// Where a program plays: how one who left comes back is said after it.
enum class ProgramKind : char { Terminal = 'T', Page = 'P' };

struct Beat {
    std::string program; // a name drawn anew by each run of a program (base64url)
    ProgramKind kind = ProgramKind::Terminal;
    std::vector<int> seats; // the seats it plays, in order; none: it watches
    bool leaving = false;   // its last beat: it leaves the room now
};

// A beat's text (always BeatTextBytes long), and the beat of a text; nothing for another text.
inline constexpr std::size_t BeatTextBytes = 48;
std::string BeatText(const Beat& beat);
std::optional<Beat> ReadBeat(std::string_view text);

// The subjects of a room's beats, from the room's subject; empty for any other subject.
std::string PresenceSubject(std::string_view roomSubject);
std::string PresenceGateSubject(std::string_view roomSubject);

// What the gate publishes for a message on a presence gate subject: the sealed beat and its
// subject, when the message holds the room's write key and a sealed beat's length; nothing
// otherwise.
struct PassedBeat {
    std::string subject;
    std::string sealed;
};
std::optional<PassedBeat> BeatPassedByGate(const SealPrimitives& box, std::string_view gateSubject,
                                           std::string_view message);

// What presence needs of the server: to send a message to the gate, and the messages heard on
// the room's presence subject since the last call.
struct PresenceLink {
    std::function<void(const std::string& subject, const std::string& message)> send;
    std::function<std::vector<std::string>()> take;
};

struct HeardProgram {
    ProgramKind kind = ProgramKind::Terminal;
    std::vector<int> seats;
    double first = 0; // when its first beat was heard
    double last = 0;  // and its last one
    bool leaving = false;
};

struct SeatPresence {
    bool gone = false;
    double backAt = -1; // when it came back after it was said gone; -1: it did not
    ProgramKind kind = ProgramKind::Terminal; // of the program last heard for it
};

struct Presence {
    Beat self;
    std::optional<double> sentAt;
    std::optional<double> ownHeardAt;   // our own last beat, come back from the server
    std::optional<double> hearingSince; // since our own beats come back without a gap
    std::map<std::string, HeardProgram> programs;
    std::array<SeatPresence, RoomSeats + 1> seats{};
};

// `program`: random bytes that name this run of the program.
Presence NewPresence(std::string_view program, ProgramKind kind);

void HearBeat(Presence& presence, const Beat& beat, double now);
// Says which seats of the room have left and which are back, from what was heard until `now`.
void JudgeSeats(Presence& presence, const RoomState& room, double now);
// Hears the beats that came, judges the seats, and sends this program's beat when it is due,
// for the seats it plays now (`seats`). Called at each look of the game at the room.
void KeepPresence(Presence& presence, const PresenceLink& link, const SealPrimitives& box,
                  const RoomSecret& secret, const RoomState& room, const std::vector<int>& seats,
                  double now);
// Seconds until this program's next beat is due: a wait for keys or lines sleeps no longer
// (the others judge a seat by its beats), the beats and lines that come wake it sooner.
double SecondsUntilBeat(const Presence& presence, double now);
// The last beat: this program leaves the room.
void LeavePresence(Presence& presence, const PresenceLink& link, const SealPrimitives& box,
                   const RoomSecret& secret);

// What the players are told. `turn`: said in place of "waiting for Eve" when the seat of the
// prompt (`promptSeat`) has left; `news`: who else has left, who is back, a seat played from
// two machines; `watching`: the programs that watch, this one among them.
struct PresenceSaid {
    std::string turn;
    std::string news;
    int watching = 0;
    std::array<bool, RoomSeats + 1> gone{};
};
// `over`: the game is over, and each leaves when he likes; `nameOf`: a seat's name.
PresenceSaid SayPresence(const Presence& presence, const RoomState& room, int promptSeat, bool over,
                         const std::function<std::string(int seat)>& nameOf, double now);
// "2 watching"; empty for none.
std::string WatchingText(int watching);

} // namespace kel
