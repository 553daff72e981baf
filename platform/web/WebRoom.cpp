#include "platform/web/WebRoom.h"

#include "online/RecordDigest.h"
#include "online/RoomCode.h"
#include "platform/KeyFile.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/real/Resume.h"
#include "platform/web/WebPage.h"

#include <memory>

namespace kel {

namespace {

// The page is woken as soon as a line arrives; this is only how long it may sleep at most.
constexpr double NetworkPollSeconds = 0.25;
const std::string Enter = "\r";
const std::string Tab = "\t";

std::string RowText(const Console& console, Whole row) {
    std::string text;
    for (const ScreenCell& cell : console.ScreenBuffer[static_cast<std::size_t>(row)]) {
        text += static_cast<char>(cell.code + 32);
    }
    return text;
}

// Seat 1, the room's maker, answers the set-up; the last screen is each page's own.
int RoomSeatOf(const SeatPrompt& prompt, const Console& console) {
    if (prompt.seat != 0) {
        return prompt.seat;
    }
    if (RowText(console, console.cursorRow).rfind("Press return to exit", 0) == 0) {
        return ThisPageOnly;
    }
    return 1;
}

SignMessage PageSigner() {
    return [](std::string_view message) { return SignAsSeat(message); };
}

VerifySignature PageVerifier() {
    return [](std::string_view publicKey, std::string_view message, std::string_view signature) {
        return VerifyOnPage(publicKey, message, signature);
    };
}

void WaitForLines(double seconds) {
    WaitOnPage(seconds); // the arrival of a line ends it early
}

std::string NameOfSeat(const WebRoom& client, int seat) {
    const std::string& name = client.names[static_cast<std::size_t>(seat)];
    return name.empty() ? "seat " + std::to_string(seat) : name;
}

} // namespace

void ReadNewLines(WebRoom& client) {
    bool read = false;
    while (std::optional<LogMessage> message = NextLogMessage()) {
        // The consumer may deliver a line again after it was made anew.
        if (message->sequence <= client.lastSequence) {
            continue;
        }
        client.lastSequence = message->sequence;
        ReadRoomLine(client.room, message->bytes, PageVerifier());
        read = true;
    }
    if (read && client.live) {
        ShowRoomInBar(client);
    }
}

bool PublishNext(WebRoom& client, const std::string& line,
                 const std::function<bool()>& stillWanted) {
    for (;;) {
        ReadNewLines(client);
        if (!client.room.problem.empty() || !stillWanted()) {
            return false;
        }
        switch (PublishToRoom(line, static_cast<std::int64_t>(client.lastSequence))) {
        case PublishResult::Done:
            return true;
        case PublishResult::Refused:
            WaitForLines(0.2); // another line came first: read it, then decide again
            break;
        case PublishResult::Failed:
            WaitForLines(1); // no answer: the client reconnects meanwhile
            break;
        }
    }
}

std::string EnterRoom(WebRoom& client, const PageRoomRequest& request, const std::string& version) {
    std::optional<std::string> code;
    if (request.wanted == RoomWanted::Make) {
        code = RoomCodeFromBytes(RandomBytesOfPage(64));
    } else {
        code = ParseRoomCode(request.room);
        if (!code) {
            return "\"" + request.room +
                   "\" is not a room's code: it has ten letters and digits, " + "like ACE34-MNPRT.";
        }
    }
    if (!code) {
        return "The browser gave no random numbers for a room's code.";
    }
    client.room = NewRoomState(*code, version);
    client.shown = ShownRoomCode(*code);
    if (std::string failure = ConnectToRoom(request.server, *code, client.shown);
        !failure.empty()) {
        return "The room cannot be reached: " + failure + ".";
    }
    client.publicKey = SeatPublicKey();
    if (request.wanted == RoomWanted::Make) {
        // A code already in use is refused: the room must be empty.
        for (;;) {
            const PublishResult made = PublishToRoom(RoomMadeLine(version), 0);
            if (made == PublishResult::Done) {
                break;
            }
            if (made == PublishResult::Refused) {
                return "That room's code is taken already; make another room.";
            }
            WaitForLines(1);
        }
        NoteRoomMade(client.shown);
    }
    while (!RoomBacklogRead()) {
        WaitForLines(0.1);
    }
    ReadNewLines(client);
    while (request.wanted == RoomWanted::Make && client.room.linesRead == 0) {
        WaitForLines(0.1);
        ReadNewLines(client);
    }
    if (client.room.linesRead == 0) {
        return "The room has no beginning: it has expired, or it was never made.";
    }
    return {};
}

void ClaimSeat(WebRoom& client, Whole players) {
    for (;;) {
        ReadNewLines(client);
        client.seat = SeatOf(client.room, client.publicKey);
        const int free = FirstFreeSeat(client.room);
        if (client.seat != 0 || !client.room.problem.empty() || free == 0 ||
            (players > 0 && free > players)) {
            return;
        }
        const std::string claim = ClaimLine(client.room.code, free, client.publicKey, PageSigner());
        const bool published = PublishNext(client, claim, [&] {
            return SeatOf(client.room, client.publicKey) == 0 && FirstFreeSeat(client.room) == free;
        });
        if (!published) {
            continue;
        }
        // Ours, unless another claim of the seat came first: then the next free seat.
        while (client.room.owner[static_cast<std::size_t>(free)].empty() &&
               client.room.problem.empty()) {
            WaitForLines(0.1);
            ReadNewLines(client);
        }
    }
}

void ShowRoomInBar(const WebRoom& client) {
    std::string who;
    for (int seat = 1; seat <= RoomSeats; ++seat) {
        if (client.room.owner[static_cast<std::size_t>(seat)].empty()) {
            continue;
        }
        who += (who.empty() ? "In the room: " : ", ") + NameOfSeat(client, seat);
        if (seat == client.seat) {
            who += " (you)";
        }
    }
    if (client.seat == 0 && !who.empty()) {
        who += "; you are watching";
    }
    std::string turn;
    if (client.promptSeat == ThisPageOnly) {
        turn = "The game is over";
    } else if (client.promptSeat != 0 && client.promptSeat == client.seat) {
        turn = "Your turn";
    } else if (client.promptSeat != 0) {
        turn = "Waiting for " + NameOfSeat(client, client.promptSeat);
    }
    ShowRoom(who, turn, client.room.problem, client.promptLine);
}

namespace {

void NoteLivePoll(WebRoom& client) {
    PromptNotes& notes = client.notes;
    if (!client.live || !notes.pending) {
        return;
    }
    notes.pending = false;
    ShowRoomInBar(client);
    if (client.onLivePrompt) {
        client.onLivePrompt();
    }
    if (notes.turnComes) {
        RingTurnBell();
    }
    const auto published = client.room.digests.find(notes.digestIndex);
    const bool ours = published != client.room.digests.end() &&
                      published->second[static_cast<std::size_t>(client.seat)];
    if (client.seat != 0 && notes.digestIndex >= 0 && !ours && client.room.problem.empty()) {
        PublishToRoom(DigestLine(client.room.code, client.seat, notes.digestIndex, notes.digest,
                                 PageSigner()),
                      -1);
    }
}

std::string KeyFromLog(WebRoom& client, int roomSeat) {
    ReadNewLines(client);
    if (client.coming.empty() && client.room.problem.empty()) {
        if (std::optional<KeyLine> line = TakeKeyLine(client.room, roomSeat)) {
            client.coming.assign(line->keys.begin(), line->keys.end());
            client.coming.push_back(Enter);
        }
    }
    if (client.coming.empty()) {
        if (client.catchingUp) {
            throw CaughtUp{};
        }
        return {};
    }
    std::string key = std::move(client.coming.front());
    client.coming.pop_front();
    return key;
}

bool OurLineCame(WebRoom& client) {
    std::optional<KeyLine> line = TakeKeyLine(client.room, client.seat);
    if (!line) {
        return false;
    }
    if (line->keys != client.typed) {
        client.room.problem = "Another page or program typed for this seat: this one stops here.";
    }
    return true;
}

// At our own seat's prompt: `key`, typed here, goes to the game; at Enter the line is
// published, and the Enter given once the line is in the log.
std::string TypedKey(WebRoom& client, const std::string& key) {
    ReadNewLines(client);
    if (!client.room.problem.empty()) {
        return {};
    }
    if (client.awaitingOurLine) {
        if (!OurLineCame(client)) {
            return {};
        }
        client.awaitingOurLine = false;
        client.typed.clear();
        return client.room.problem.empty() ? Enter : std::string();
    }
    if (key.empty()) {
        return {};
    }
    if (key != Enter) {
        client.typed.push_back(key);
        return key;
    }
    const std::int64_t index = client.room.taken;
    const std::string line =
        KeysLine(client.room.code, client.seat, index, client.typed, PageSigner());
    // Not wanted once a line of ours with its index waits: it is in the log already.
    PublishNext(client, line, [&] {
        for (const KeyLine& waiting : client.room.waiting) {
            if (waiting.seat == client.seat && waiting.index == index) {
                return false;
            }
        }
        return true;
    });
    client.awaitingOurLine = true;
    return TypedKey(client, {});
}

} // namespace

std::string WebRoomKeyboard::PollKey() {
    NoteLivePoll(client);
    const int roomSeat = client.promptSeat;
    if (roomSeat == ThisPageOnly) {
        if (client.catchingUp) {
            throw CaughtUp{};
        }
        return keys.PollKey();
    }
    if (!client.room.problem.empty()) {
        // A page that cannot follow the room types nothing more; it may still leave.
        const std::string pressed = keys.PollKey();
        return IsBreakKey(pressed) || pressed == Tab ? pressed : std::string();
    }
    if (roomSeat != client.seat || client.catchingUp) {
        const std::string pressed = keys.PollKey();
        if (IsBreakKey(pressed) || pressed == Tab) {
            return pressed;
        }
        return KeyFromLog(client, roomSeat);
    }
    // Our own prompt: a line of ours already in the log (typed before a reload) comes first.
    if (client.typed.empty() && !client.awaitingOurLine) {
        std::string logged = KeyFromLog(client, roomSeat);
        if (!logged.empty()) {
            return logged;
        }
    } else if (!client.coming.empty()) {
        return KeyFromLog(client, roomSeat);
    }
    const std::string pressed = client.awaitingOurLine ? std::string() : keys.PollKey();
    if (IsBreakKey(pressed) || pressed == Tab) {
        return pressed;
    }
    return TypedKey(client, pressed);
}

void WebRoomKeyboard::WaitForKey(double maxSeconds) {
    keys.WaitForKey(std::min(maxSeconds, NetworkPollSeconds));
}

SeatPlan WebRoomSeatPlan(WebRoom& client) {
    return [&client](Whole players) {
        std::vector<Seat> seats;
        for (int seat = 1; seat <= players; ++seat) {
            if (seat == client.seat && !client.catchingUp) {
                seats.push_back(Seat{SeatKind::Person, {}});
                continue;
            }
            SeatSource source;
            source.begin = [](const SeatPrompt&, const PublicGame&) {};
            source.poll = [&client, seat] {
                NoteLivePoll(client);
                return client.room.problem.empty() ? KeyFromLog(client, seat) : std::string();
            };
            source.untilNext = [] { return NetworkPollSeconds; };
            source.pressed = [](const std::string&) {}; // not this page's turn
            seats.push_back(Seat{SeatKind::Remote, std::move(source)});
        }
        return seats;
    };
}

void WatchRoomPrompts(WebRoom& client, Console& console, const GameState& game,
                      const std::int64_t& lines) {
    client.console = &console;
    client.game = &game;
    std::function<void(const Console&)> earlier = std::move(console.onLineWait);
    console.onLineWait = [&client, &game, &lines, earlier](const Console& waiting) {
        if (earlier) {
            earlier(waiting); // the router first: it finds whose prompt this is
        }
        const int previous = client.promptSeat;
        client.promptSeat = RoomSeatOf(client.router->Current(), waiting);
        client.promptLine = lines;
        // The names are asked in seat order; once the turns begin they are known.
        if (!client.namesKnown) {
            for (int seat = 1; seat <= game.playerCount && seat <= RoomSeats; ++seat) {
                client.names[static_cast<std::size_t>(seat)] =
                    game.PlayerName[static_cast<std::size_t>(seat)];
            }
            client.namesKnown = game.turnNumber >= 1;
        }
        const std::uint64_t digest = RecordDigest(game);
        NoteOwnDigest(client.room, lines, digest);
        PromptNotes& notes = client.notes;
        notes.pending = true;
        notes.turnComes =
            client.seat != 0 && client.promptSeat == client.seat && previous != client.seat;
        notes.digestIndex = lines;
        notes.digest = digest;
    };
}

namespace {

// Nobody types at the quiet catch-up; its waits cost nothing on the headless clock.
class SilentKeyboard final : public Keyboard {
  public:
    explicit SilentKeyboard(Clock& time) : clock(time) {}
    std::string PollKey() override { return {}; }
    void WaitForKey(double maxSeconds) override { clock.Sleep(maxSeconds); }

  private:
    Clock& clock;
};

// The lines the console has read: the index of the line its next prompt waits for (the
// room's lines are taken one for each, whether from the log or from a quiet replay).
class LineCountingKeyboard final : public Keyboard {
  public:
    explicit LineCountingKeyboard(Keyboard& keys) : inner(keys) {}
    std::string PollKey() override {
        std::string key = inner.PollKey();
        lines += key == Enter ? 1 : 0;
        return key;
    }
    void WaitForKey(double maxSeconds) override { inner.WaitForKey(maxSeconds); }

    std::int64_t lines = 0;

  private:
    Keyboard& inner;
};

// Remembers every key the console reads.
class RecordingKeyboard final : public Keyboard {
  public:
    RecordingKeyboard(Keyboard& keys, std::vector<std::string>& record)
        : inner(keys), kept(record) {}
    std::string PollKey() override {
        std::string key = inner.PollKey();
        if (!key.empty()) {
            kept.push_back(key);
        }
        return key;
    }
    void WaitForKey(double maxSeconds) override { inner.WaitForKey(maxSeconds); }

  private:
    Keyboard& inner;
    std::vector<std::string>& kept;
};

} // namespace

std::vector<std::string> CatchUpWithRoom(WebRoom& client, const ObservedProgram& program,
                                         Whole& players) {
    auto machine = std::make_unique<HeadlessPlatform>();
    SilentKeyboard nobody(machine->clock);
    std::vector<std::string> keys;
    client.catchingUp = true;
    WebRoomKeyboard people(client, nobody);
    SeatRouter router(people, nobody, WebRoomSeatPlan(client));
    client.router = &router;
    RecordingKeyboard recorder(router, keys);
    LineCountingKeyboard counter(recorder);
    Platform quiet{machine->graphics, machine->text, counter, machine->clock, machine->speaker};
    try {
        program(quiet, [&](Console& console, const GameState& game) {
            router.Attach(console, game);
            WatchRoomPrompts(client, console, game, counter.lines);
            std::function<void(const Console&)> watched = std::move(console.onLineWait);
            console.onLineWait = [&players, &game, watched](const Console& waiting) {
                watched(waiting);
                players = game.playerCount;
            };
        });
    } catch (const CaughtUp&) {
    }
    // The log runs out only where a line begins, so no line is half given.
    // The game is played again from its start, whose prompts are followed anew.
    client.catchingUp = false;
    client.router = nullptr;
    client.coming.clear();
    client.promptSeat = 0;
    return keys;
}

int PlayInRoom(const PageRoomRequest& request, const std::string& version, Platform& live,
               const ObservedProgram& program, const std::function<void(Console&)>& prepare,
               const std::function<void()>& shown) {
    WebRoom client;
    if (std::string problem = EnterRoom(client, request, version); !problem.empty()) {
        client.room.problem = problem;
        ShowRoomInBar(client);
        return 1;
    }
    Whole players = 0;
    const std::vector<std::string> replayed = CatchUpWithRoom(client, program, players);
    ClaimSeat(client, players);
    client.onLivePrompt = shown;
    client.live = true;
    ShowRoomInBar(client);

    WebRoomKeyboard people(client, live.keyboard);
    SeatRouter router(people, live.keyboard, WebRoomSeatPlan(client));
    client.router = &router;
    Platform routed{live.graphics, live.text, router, live.clock, live.speaker};
    ResumingPlatform resuming(routed, replayed);
    Platform& resumed = resuming.Bundle();
    LineCountingKeyboard counter(resumed.keyboard);
    Platform counted{resumed.graphics, resumed.text, counter, resumed.clock, resumed.speaker};
    return program(counted, [&](Console& console, const GameState& game) {
        resuming.Attach(console);
        router.Attach(console, game);
        WatchRoomPrompts(client, console, game, counter.lines);
        if (prepare) {
            prepare(console);
        }
    });
}

} // namespace kel
