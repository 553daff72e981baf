#pragma once

// The page in an online room. The game here runs the room's log: every prompt's line comes
// from the log, except at this page's own seat's prompts, where the player types it; the keys
// go to the game as they are typed (the line editor shows them), and the Enter only once the
// line is in the log, so that the game here never runs ahead of the room. Everything the room
// decides is done here, in C++, with the room's log of online/; the page's JavaScript
// (web/online/online.mjs) only carries the lines, signs them and shows the room in the bar.

#include "online/RoomLog.h"
#include "seats/SeatRouter.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kel {

// --- The page's side (WebRoomPage.cpp) -------------------------------------------------

enum class RoomWanted { None, Make, Join };

struct PageRoomRequest {
    RoomWanted wanted = RoomWanted::None;
    std::string room;   // as typed into the address
    std::string server; // the WebSocket address of the room's server
};

struct LogMessage {
    std::uint64_t sequence = 0;
    std::string bytes;
};

enum class PublishResult { Done, Refused, Failed };

PageRoomRequest RoomRequestOfPage();
std::vector<std::uint8_t> RandomBytesOfPage(std::size_t count);
// Connects and follows the room's subject; the reason when it cannot (waits on the page).
std::string ConnectToRoom(const std::string& server, const std::string& code,
                          const std::string& shown);
// The page's address becomes the room's, so that a reload comes back to it.
void NoteRoomMade(const std::string& shown);
// True once the lines that were in the room when the page came have arrived.
bool RoomBacklogRead();
std::optional<LogMessage> NextLogMessage();
// `expected` < 0: after whatever came before (waits on the page).
PublishResult PublishToRoom(const std::string& line, std::int64_t expected);
std::string SeatPublicKey();
std::string SignAsSeat(std::string_view message);
bool VerifyOnPage(std::string_view publicKey, std::string_view message, std::string_view signature);
// `lines`: the index of the line of keys that the prompt waiting now is for.
void ShowRoom(const std::string& who, const std::string& turn, const std::string& problem,
              std::int64_t lines);
void RingTurnBell();
// Loads the page again without the room: a game at this keyboard.
void LeaveRoom();

// --- The room as this page plays it ------------------------------------------------------

// The last screen is each player's own to leave.
inline constexpr int ThisPageOnly = -1;

struct CaughtUp {};

// What a prompt leaves for its first poll on the page, when it is shown: our digest goes
// out, and the seat whose turn has come hears the bell.
struct PromptNotes {
    bool pending = false;
    bool turnComes = false;
    std::int64_t digestIndex = -1;
    std::uint64_t digest = 0;
};

struct WebRoom {
    RoomState room;
    std::string shown; // the code as read aloud
    std::uint64_t lastSequence = 0;
    int seat = 0; // ours; 0 while watching
    std::string publicKey;
    std::deque<std::string> coming; // keys of the log's line for the game
    std::vector<std::string> typed; // keys of our line not yet in the log
    bool awaitingOurLine = false;   // our line is published; its Enter waits for it
    bool catchingUp = false;        // the quiet replay: a prompt without its line ends it
    bool live = false;              // shown on the page (after the catch-up's keys)
    std::array<std::string, RoomSeats + 1> names{};
    bool namesKnown = false;     // the turns have begun
    int promptSeat = 0;          // the room's seat of the prompt waiting now
    std::int64_t promptLine = 0; // and the index of the line it waits for
    const SeatRouter* router = nullptr;
    const Console* console = nullptr;
    const GameState* game = nullptr;
    PromptNotes notes;
    std::function<void()> onLivePrompt; // a prompt shown on the page, at its first poll
};

void ReadNewLines(WebRoom& client);
// Publishes a line that must come next in the log, reading what came first and trying again
// while `stillWanted` says so.
bool PublishNext(WebRoom& client, const std::string& line,
                 const std::function<bool()>& stillWanted);
// Makes a room or joins one, as the page's address asks; the problem when it cannot.
std::string EnterRoom(WebRoom& client, const PageRoomRequest& request, const std::string& version);
// Takes the first free seat of the game's players (of four while their number is unknown).
void ClaimSeat(WebRoom& client, Whole players);
// Who is in the room, whose turn it is, what went wrong: shown in the bar.
void ShowRoomInBar(const WebRoom& client);

// The keyboard the seat router asks at the people's prompts (the set-up, our own seat, the
// last screen).
class WebRoomKeyboard final : public Keyboard {
  public:
    WebRoomKeyboard(WebRoom& shared, Keyboard& local) : client(shared), keys(local) {}
    std::string PollKey() override;
    void WaitForKey(double maxSeconds) override;

  private:
    WebRoom& client;
    Keyboard& keys;
};

// The other seats: every one a seat of the network, its keys from the log.
SeatPlan WebRoomSeatPlan(WebRoom& client);

// At every prompt: whose it is, our digest of the record (compared with the others', and
// published when we play live at a seat), the bar. `lines`: the lines the game has read.
void WatchRoomPrompts(WebRoom& client, Console& console, const GameState& game,
                      const std::int64_t& lines);

using ObservedProgram =
    std::function<int(Platform&, const std::function<void(Console&, const GameState&)>&)>;
// The keys of the log's lines as far as the log goes, played quietly on the headless
// platform; the room's state is left just after the last line taken.
std::vector<std::string> CatchUpWithRoom(WebRoom& client, const ObservedProgram& program,
                                         Whole& players);

// The whole game in the room the page's address asks for, on `live` (whose keyboard is the
// player's): made or joined, caught up quietly, a seat taken, then played. `prepare` sees the
// console before the game starts; `shown` is called at each prompt as the page first shows it.
// The exit status of the program; 1 when the room cannot be entered.
int PlayInRoom(const PageRoomRequest& request, const std::string& version, Platform& live,
               const ObservedProgram& program, const std::function<void(Console&)>& prepare,
               const std::function<void()>& shown);

} // namespace kel
