#include "platform/web/WebRoom.h"

#include "journal/KeyFile.h"
#include "journal/Resume.h"
#include "online/RoomCode.h"
#include "online/RoomPauses.h"

#include <chrono>

namespace kel {

namespace {

std::string NameOfSeat(const RoomBar& bar, int seat) {
    const std::string& name = bar.names[static_cast<std::size_t>(seat)];
    return name.empty() ? "seat " + std::to_string(seat) : name;
}

// The bar's sentences begin with a capital, "seat 2" too.
std::string Capitalized(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') {
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    }
    return text;
}

double SecondsNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Between the quiet replay and the router: the first key asked for at a prompt is asked when
// the prompt is on the page.
class ShownPrompts final : public Keyboard {
  public:
    ShownPrompts(Keyboard& keys, std::function<void()> shown)
        : inner(keys), onShown(std::move(shown)) {}
    std::string PollKey() override {
        if (pending) {
            pending = false;
            onShown();
        }
        std::string key = inner.PollKey();
        if (!key.empty()) {
            broke = IsBreakKey(key);
        }
        return key;
    }
    void WaitForKey(double maxSeconds) override { inner.WaitForKey(maxSeconds); }

    bool pending = false; // a prompt began, not shown yet
    bool broke = false;   // the last key was a break key: the program ends by it

  private:
    Keyboard& inner;
    std::function<void()> onShown;
};

// Why a room was not entered, and whether trying again may help: the server and the network
// may answer later, a code or a room the game cannot follow never will.
struct Refusal {
    std::string problem;
    bool mayPass = false;
};

Refusal Passing(std::string problem) {
    return Refusal{std::move(problem), true};
}

// Who joins a room whose seats are all taken watches it.
Refusal EnterRoom(RoomClient& client, const PageRoomRequest& request, const std::string& version) {
    if (std::string failure = ConnectToServer(request.server); !failure.empty()) {
        return Passing("The room cannot be reached: " + failure + ".");
    }
    if (request.wanted == RoomWanted::Make) {
        const auto newCode = [] { return RoomCodeFromBytes(RandomBytesOfPage(64)); };
        if (std::string failure = MakeRoom(client, version, newCode, PageSeatIdentity);
            !failure.empty()) {
            return Passing("No room was made: " + failure + ".");
        }
        NoteRoomMade(ShownRoomCode(client.room.code));
    } else {
        const std::optional<std::string> code = ParseRoomCode(request.room);
        if (!code) {
            return {"\"" + request.room + "\" is not a room's code (like ACE34-MNPRT): " +
                    RoomCodeProblem(request.room) + "."};
        }
        EnterRoom(client, *code, version);
        client.identity = PageSeatIdentity(*code);
    }
    std::string failure;
    const std::uint64_t last = LastSequenceOfRoom(KeysSubject(client.subject), failure);
    if (last == 0) {
        return failure.empty()
                   ? Refusal{"The room has no beginning: it has expired, or it was never made."}
                   : Passing("The room cannot be read: " + failure + ".");
    }
    if (failure = FollowRoom(client.subject, ShownRoomCode(client.room.code)); !failure.empty()) {
        return Passing("The room cannot be followed: " + failure + ".");
    }
    if (!ReadUpTo(client, last)) {
        return Passing("The room's lines do not come: the server is too slow or out of reach.");
    }
    if (!client.room.problem.empty()) {
        return {client.room.problem};
    }
    // A seat of ours already (the page reloaded): its digests in the log are our own.
    client.seat = SeatOf(client.room, client.identity->publicKey);
    client.room.self = client.seat;
    return {};
}

// Once the game is played up to the log's end, and so knows its number of players when it has
// read it: a free seat of the game, or else this page watches and says so.
void TakeFreeSeat(RoomClient& client, const PageRoomRequest& request) {
    if (client.seat != 0) {
        return;
    }
    if (FirstFreeSeat(client.room) == 0) {
        client.room.notice = "the room is full: you are watching";
        return;
    }
    const int wanted = request.wanted == RoomWanted::Make ? 1 : 0;
    if (!TakeSeat(client, wanted, PageSeatIdentity).empty()) {
        // Taken meanwhile by others: then this page watches.
        client.seat = 0;
    }
}

std::string WhoIsInRoom(const RoomClient& client, const RoomBar& bar, const PresenceSaid& said) {
    std::string who;
    for (int seat = 1; seat <= RoomSeats; ++seat) {
        if (client.room.owner[static_cast<std::size_t>(seat)].empty() ||
            !SeatInGame(client.room, seat)) {
            continue;
        }
        who += (who.empty() ? "In the room: " : ", ") + NameOfSeat(bar, seat);
        if (seat == client.seat) {
            who += " (you)";
        } else if (said.gone[static_cast<std::size_t>(seat)]) {
            who += " (has left)";
        }
    }
    if (client.seat == 0 && !who.empty()) {
        who += "; you are watching";
    }
    return who;
}

} // namespace

void ShowRoomInBar(const RoomClient& client, const RoomBar& bar, const PresenceSaid& said) {
    std::string turn;
    if (bar.pausing) {
        turn = "The game goes on";
    } else if (bar.promptSeat == ThisClientOnly) {
        turn = "The game is over";
    } else if (bar.promptSeat != 0 && bar.promptSeat == client.seat) {
        turn = "Your turn";
    } else if (bar.promptSeat != 0 && !said.turn.empty()) {
        turn = Capitalized(said.turn);
    } else if (bar.promptSeat != 0) {
        turn = "Waiting for " + NameOfSeat(bar, bar.promptSeat);
    }
    std::string presence = Capitalized(said.news);
    if (said.watching > (client.seat == 0 ? 1 : 0)) {
        presence += (presence.empty() ? "" : "; ") + WatchingText(said.watching);
    }
    ShowRoom(WhoIsInRoom(client, bar, said), turn,
             client.room.problem.empty() ? client.room.notice : client.room.problem,
             bar.promptLine, presence);
}

RoomEnd PlayInRoom(const PageRoomRequest& request, const std::string& version, Platform& live,
                   const ObservedProgram& program, const std::function<void(Console&)>& prepare,
                   const std::function<void()>& shown) {
    PageRoomLink link;
    RoomClient client;
    client.server = &link;
    client.verify = VerifyOnPage;
    client.box = SealOnPage();
    // A long room's lines take a while to check: the bar says how far the reading has come.
    client.progress = [](std::uint64_t read, std::uint64_t last) {
        ShowRoom(
            {}, "Reading the room's lines: " + std::to_string(read) + " of " + std::to_string(last),
            {}, 0);
    };
    RoomBar bar;
    if (Refusal refused = EnterRoom(client, request, version); !refused.problem.empty()) {
        client.room.problem = std::move(refused.problem);
        ShowRoomInBar(client, bar);
        return refused.mayPass ? RoomEnd::Unreachable : RoomEnd::Refused;
    }
    // Who is in the room is heard from here on, and said once the game is on the page.
    if (std::string failure = HearPresenceOnPage(PresenceSubject(client.subject));
        !failure.empty()) {
        client.room.problem = "The room cannot be followed: " + failure + ".";
        ShowRoomInBar(client, bar);
        return RoomEnd::Refused;
    }
    const PresenceLink presenceLink = PresenceLinkOfPage();
    Presence presence = NewPresence(client.box.random(8), ProgramKind::Page);
    PresenceSaid said;
    ShowRoomInBar(client, bar);
    const std::vector<std::string> replayed = CatchUp(client, program);
    client.publishDigestsFrom = client.room.taken;
    TakeFreeSeat(client, request);

    PauseTypeAhead typeAhead(live.keyboard);
    RoomKeyboard people(client, typeAhead);
    SeatRouter router(people, typeAhead, RoomSeatPlan(client));
    people.Follow(router);
    bool turnComes = false;
    ShownPrompts prompts(router, [&] {
        ShowRoomInBar(client, bar, said);
        if (shown) {
            shown();
        }
        if (turnComes) {
            RingTurnBell(); // the game's beep: this seat's turn has come
        }
    });
    std::optional<double> leavingAt;
    client.refresh = [&] {
        const double now = SecondsNow();
        const std::vector<int> seats =
            client.seat == 0 ? std::vector<int>{} : std::vector<int>{client.seat};
        KeepPresence(presence, presenceLink, client.box, client.secret, client.room, seats, now);
        if (presence.sentAt != leavingAt) {
            // Sealed ahead: a page that goes has no time left to seal anything.
            leavingAt = presence.sentAt;
            Beat leaving = presence.self;
            leaving.leaving = true;
            LeaveWithBeat(PresenceGateSubject(client.subject),
                          GateMessage(client.box, client.secret, BeatText(leaving)));
        }
        said = SayPresence(
            presence, client.room, bar.promptSeat, bar.promptSeat == ThisClientOnly,
            [&bar](int seat) { return NameOfSeat(bar, seat); }, now);
        ShowRoomInBar(client, bar, said);
    };
    // The waits sleep until a line, a beat or a key comes, and no later than the next beat.
    client.untilDue = [&presence] { return SecondsUntilBeat(presence, SecondsNow()); };
    // The game's pauses look at the room too (online/RoomPauses.h).
    PauseClock pauseClock(live.clock, [&] {
        bar.pausing = true;
        if (client.refresh) {
            client.refresh();
        }
    });
    Platform routed{live.graphics, live.text, prompts, pauseClock, live.speaker};
    ResumingPlatform resuming(routed, replayed);
    Platform& resumed = resuming.Bundle();
    LineCounter counter(resumed.keyboard);
    Platform played{resumed.graphics, resumed.text, counter, resumed.clock, resumed.speaker};
    program(played, [&](Console& console, const GameState& game) {
        resuming.Attach(console);
        people.Show(console);
        router.Attach(console, game);
        WatchPrompts(client, console, game, counter.lines, [&](const Console& waiting) {
            const int previous = bar.promptSeat;
            bar.promptSeat = RoomSeatOf(router.Current(), waiting);
            bar.promptLine = counter.lines;
            bar.pausing = false;
            typeAhead.PromptBegins(bar.promptSeat == ThisClientOnly ||
                                   (client.seat != 0 && bar.promptSeat == client.seat));
            // The names are asked in seat order; once the turns begin they are all known.
            if (!bar.namesKnown) {
                for (int seat = 1; seat <= game.playerCount && seat <= RoomSeats; ++seat) {
                    bar.names[static_cast<std::size_t>(seat)] =
                        game.PlayerName[static_cast<std::size_t>(seat)];
                }
                bar.namesKnown = game.turnNumber >= 1;
            }
            turnComes =
                client.seat != 0 && bar.promptSeat == client.seat && previous != client.seat;
            prompts.pending = true;
        });
        if (prepare) {
            prepare(console);
        }
    });
    client.refresh = nullptr;
    client.untilDue = nullptr;
    LeavePresence(presence, presenceLink, client.box, client.secret);
    if (!prompts.broke) {
        return RoomEnd::Over;
    }
    // The room goes on without this page: the bar no longer says whose turn it is here.
    ShowRoom(WhoIsInRoom(client, bar, said), "You left room " + ShownRoomCode(client.room.code),
             {}, bar.promptLine);
    return RoomEnd::Left;
}

} // namespace kel
