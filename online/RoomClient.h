#pragma once

// A client in a room: what it has read of the room's log, its seat, and the keys it gives
// the game. Each prompt's line comes from the log, except at the client's own seat's prompts,
// where the player types it: the keys go to the game as they are typed (so the line editor
// shows them), and at Enter the line is published and the Enter given only once the line is
// in the log, so that the game here never runs ahead of the room.

#include "online/RoomLink.h"
#include "online/RoomLog.h"
#include "online/RoomSeal.h"
#include "seats/ComputerSeat.h"
#include "seats/SeatRouter.h"

#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>

namespace kel {

// Who answers a prompt in the room: a seat, or this client alone (the last screen, which
// each player leaves when he likes).
inline constexpr int ThisClientOnly = -1;

// A seat's public key and the signing with its secret, which stays where it is kept.
struct SeatIdentity {
    std::string publicKey; // 32 bytes
    SignMessage sign;
};

// Gives the seat's identity for a room, new (and kept), when the client has none yet.
using NewSeatIdentity = std::function<SeatIdentity(const std::string& code)>;

struct RoomClient {
    RoomLink* server = nullptr;
    VerifySignature verify;
    SealPrimitives box;
    RoomSecret secret;   // the room's, from its code
    std::string subject; // the room's: secret.subject
    RoomState room;
    std::uint64_t lastSequence = 0;       // of the last line read
    std::uint64_t lastKeySequence = 0;    // of the last line read on the room's keys subject
    std::uint64_t lastDigestSequence = 0; // and on its digests subject
    std::deque<RoomMessage> heldDigests;  // until the room is made and their seats claimed
    int seat = 0;                         // ours; 0 while watching
    std::optional<SeatIdentity> identity;
    std::string typed;              // keys of our line not yet in the log
    std::deque<std::string> coming; // keys of the log's line for the game
    bool awaitingOurLine = false;   // our line is typed; its Enter waits for it to be in the log
    std::string unpublished;        // our line, sealed, until the link has sent it
    std::int64_t publishDigestsFrom = 0; // the prompts before it were played before we came
    std::set<std::int64_t> digestsSent;  // the prompts of the digests sent lately
    bool catchingUp = false;
    std::function<void()> refresh; // while the game waits: shows who is waiting for whom // the
                                   // quiet catch-up: every line from the log, until there is none
    // While the room's lines are read up to the last one there was: the sequence of the last
    // line read, and of the one it reads up to.
    std::function<void(std::uint64_t read, std::uint64_t last)> progress;
    // Seconds until something of the client's own is due (a message sent at times), which a
    // wait for keys or lines does not sleep past; empty: nothing is ever due.
    std::function<double()> untilDue;
};

// The longest a client sleeps with nothing due: a line, a key or the link's news wakes it
// sooner (the link wakes whoever waits for keys), so this only bounds a wake that went astray.
inline constexpr double RoomQuietWaitSeconds = 5;

// How long a client waiting for keys or lines may sleep, at most `longest`, once it has read
// the lines that came: not at all when more came meanwhile, and no later than the next thing
// due or the next try at sending.
double UntilRoomWakes(RoomClient& client, double longest);

// The seats the computer plays for this client (the room's maker): the last `seats.count` of
// however many players are typed, each claimed with a key of its own, as a person's seat is.
struct RoomComputer {
    ComputerSeats seats;
    Pace pace = Pace::Normal;
    Clock* clock = nullptr;
    // The seat's kept identity, or a new one (kept); empty when none can be had.
    std::function<std::optional<SeatIdentity>(int seat)> identity;
};

// Thrown while catching up when the log has no line for the prompt yet.
struct CaughtUp {};

// Takes the room of `code` (its state anew, its subject and its seal), played by `version`.
void EnterRoom(RoomClient& client, const std::string& code, const std::string& version);

// Reads what the server has sent.
void ReadNewLines(RoomClient& client);

// Publishes a line that must come next in the log: when another line came first, reads it
// and tries again while `stillWanted` says so. False when the line was not published.
bool PublishNext(RoomClient& client, const std::string& line,
                 const std::function<bool()>& stillWanted);

// The room's seat of the prompt the router found: seat 1 (the maker) for the people's
// prompts of the set-up, ThisClientOnly for the last screen.
int RoomSeatOf(const SeatPrompt& prompt, const Console& console);

// The next key of the log's line for `roomSeat`'s prompt; empty while it has not come.
std::string KeyFromLog(RoomClient& client, int roomSeat);

// At our own seat's prompt: passes `key`, typed here, to the game, and at Enter publishes
// the line; gives the empty text until the line is in the log.
std::string TypedKey(RoomClient& client, const std::string& key);

// The keyboard the seat router asks at the people's prompts (the set-up, our own seat, the
// last screen) in a room.
class RoomKeyboard final : public Keyboard {
  public:
    RoomKeyboard(RoomClient& shared, Keyboard& local) : client(shared), keys(local) {}
    // The router that asks this keyboard, and the console it asks for (set once the program
    // has made it).
    void Follow(const SeatRouter& seats) { router = &seats; }
    void Show(const Console& shown) { console = &shown; }
    std::string PollKey() override;
    void WaitForKey(double maxSeconds) override;

  private:
    RoomClient& client;
    Keyboard& keys;
    const SeatRouter* router = nullptr;
    const Console* console = nullptr;
};

// The other seats: every one a seat of the network, its keys from the log, except those that
// `computer` claims for this client: the computer answers their prompts here, and each line
// is published signed with its seat's key before the game takes it.
SeatPlan RoomSeatPlan(RoomClient& client, const RoomComputer& computer = {});

// Claims `seat` with `identity` unless the log gives it to another key; true when it is ours.
bool ClaimSeat(RoomClient& client, int seat, const SeatIdentity& identity);

// The keys of the log's lines with the game's prompts, as far as the log goes, played on the
// headless platform: what a client replays quietly before it shows the room. `program` is the
// whole program; the client's room state is left just after the last line taken.
// At every prompt: our digest of the record, compared with the others'; once we play live at a
// seat, published every DigestEvery prompts (a game that parts from the others' differs at the
// next one), and at a prompt where another seat's digest differs from ours.
inline constexpr std::int64_t DigestEvery = 4;
void NotePrompt(RoomClient& client, const GameState& game, std::int64_t index);

// Calls NotePrompt, then `then`, at every prompt, after the router has found whose it is (so
// the router is attached first). `lines` counts the lines the console has read.
void WatchPrompts(RoomClient& client, Console& console, const GameState& game,
                  const std::int64_t& lines, const std::function<void(const Console&)>& then = {});

// Counts the lines the console reads (a replayed game's too, which no other keyboard sees).
class LineCounter final : public Keyboard {
  public:
    explicit LineCounter(Keyboard& keys) : inner(keys) {}
    std::string PollKey() override {
        std::string key = inner.PollKey();
        if (key == "\r") {
            ++lines;
        }
        return key;
    }
    void WaitForKey(double maxSeconds) override { inner.WaitForKey(maxSeconds); }
    std::int64_t lines = 0;

  private:
    Keyboard& inner;
};

// Makes a room with a code from `newCode` (drawn again while codes are in use), and the
// maker's identity; gives the reason when it cannot.
std::string MakeRoom(RoomClient& client, const std::string& version,
                     const std::function<std::optional<std::string>()>& newCode,
                     const NewSeatIdentity& newSeat);

// How long a catch-up waits for the room's next line before it gives up.
inline constexpr double CatchUpQuietSeconds = 20;

// Reads the room until the line of its keys subject with `sequence` has come, telling
// `client.progress` how far it has come; false only after `quietSeconds` in which no line came: a
// long log read slowly (a page checks each signature in JavaScript) is read to its end.
bool ReadUpTo(RoomClient& client, std::uint64_t sequence,
              double quietSeconds = CatchUpQuietSeconds);

// Takes seat `wanted`, or the first free seat when it is 0: the first claim in the log wins.
// Gives the reason when it cannot: RoomIsFull when no seat of the game is free. Once the game
// has read its number of players (a catch-up first), only their seats can be taken.
inline constexpr std::string_view RoomIsFull = "the room is full";
std::string TakeSeat(RoomClient& client, int wanted, const NewSeatIdentity& newSeat);

using ObservedProgram =
    std::function<int(Platform&, const std::function<void(Console&, const GameState&)>&)>;
std::vector<std::string> CatchUp(RoomClient& client, const ObservedProgram& program);

} // namespace kel
