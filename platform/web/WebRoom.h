#pragma once

// The page in an online room. The room's client is the native program's (online/RoomClient):
// the game here runs the room's log, in C++, and only the link to the server is the page's,
// the NATS WebSocket client in the page's JavaScript (web/online/online.mjs), which also keeps
// the seat's secret in the browser's storage, signs with it and shows the room in the bar.

#include "online/Presence.h"
#include "online/RoomClient.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kel {

// --- The page's side (WebRoomPage.cpp) -------------------------------------------------

enum class RoomWanted { None, Make, Join };

struct PageRoomRequest {
    RoomWanted wanted = RoomWanted::None;
    std::string room;   // as typed into the address
    std::string server; // the WebSocket address of the room's server
};

PageRoomRequest RoomRequestOfPage();
std::vector<std::uint8_t> RandomBytesOfPage(std::size_t count);
// Connects to the server (and makes the stream of rooms there, with the settings of
// online/RoomCode.h, if it is not there yet); the reason when it cannot. Waits on the page.
std::string ConnectToServer(const std::string& server);
// The sequence of the room's last line; 0 for none. Waits on the page.
std::uint64_t LastSequenceOfRoom(const std::string& subject, std::string& failure);
// Follows the room's subject from its first line; the reason when it cannot.
std::string FollowRoom(const std::string& subject, const std::string& shownCode);
// The page's address becomes the room's, so that a reload comes back to it.
void NoteRoomMade(const std::string& shownCode);
// The seat's key for the room `code`, made and kept in the browser's storage when there is
// none: its public key and the signing with its secret, which never leaves the page.
SeatIdentity PageSeatIdentity(const std::string& code);
bool VerifyOnPage(std::string_view publicKey, std::string_view message, std::string_view signature);
// tweetnacl's secretbox and SHA-512, for the room's seal.
SealPrimitives SealOnPage();
// `line`: the index of the line of keys that the prompt waiting now is for; `presence`: who has
// left, is back, watches (online/Presence.h).
void ShowRoom(const std::string& who, const std::string& turn, const std::string& problem,
              std::int64_t line, const std::string& presence = {});
// Hears the room's beats (online/Presence.h) on `subject` from now on; the reason when it cannot.
std::string HearPresenceOnPage(const std::string& subject);
PresenceLink PresenceLinkOfPage();
// The beat that the page sends as it goes (a closed tab, a reload).
void LeaveWithBeat(const std::string& subject, const std::string& message);
void RingTurnBell();
// Loads the page again without the room: a game at this keyboard.
void LeaveRoom();

// How the room's game ended for this page (numbered as web/online/online.mjs reads them).
enum class RoomEnd {
    Over = 0,        // played to its end
    Left = 1,        // left with a break key: the room goes on, and the seat's key stays here
    Unreachable = 2, // not entered, for a reason that may pass (the server, the network)
    Refused = 3,     // not entered, and trying again cannot help (the code, the room itself)
};
// The bar after a room left or not entered: its Continue rejoins the room (or tries again).
void ShowRoomEnd(RoomEnd end);
// Loads the page again at the room's address: the seat taken again with the key kept here.
void ComeBackToRoom();

// The server through the page's WebSocket. However the page is done with the room (left,
// played to its end, not entered), the connection goes with the link, so that the others no
// longer find this page in the room.
class PageRoomLink final : public RoomLink {
  public:
    PageRoomLink() = default;
    ~PageRoomLink() override;
    PageRoomLink(const PageRoomLink&) = delete;
    PageRoomLink& operator=(const PageRoomLink&) = delete;
    std::deque<RoomMessage> Take() override;
    void WaitForLine(double seconds) override;
    bool LineWaiting() const override;
    Published Publish(const std::string& subject, const std::string& line, std::uint64_t expected,
                      std::uint64_t& sequence) override;
    Published PublishAnyway(const std::string& subject, const std::string& line) override;
    Published Send(const std::string& subject, const std::string& line) override;
    bool Connected() const override;
};

// --- The room as the page plays it ------------------------------------------------------

// What the bar shows of the room.
struct RoomBar {
    std::array<std::string, RoomSeats + 1> names{}; // by seat, as the names are typed
    bool namesKnown = false;                        // the turns have begun
    int promptSeat = 0;                             // the room's seat of the prompt now
    std::int64_t promptLine = 0;                    // the line it waits for
    bool pausing = false;                           // in a pause of the game's, after it
};

void ShowRoomInBar(const RoomClient& client, const RoomBar& bar, const PresenceSaid& said = {});

// The whole game in the room the page's address asks for, on `live` (whose keyboard is the
// player's): made or joined, a seat taken, caught up quietly, then played. `prepare` sees
// the console before the game starts; `shown` is called at each prompt as the page first
// shows it.
RoomEnd PlayInRoom(const PageRoomRequest& request, const std::string& version, Platform& live,
                   const ObservedProgram& program, const std::function<void(Console&)>& prepare,
                   const std::function<void()>& shown);

} // namespace kel
