#include "online/RoomClient.h"

#include "journal/KeyFile.h"
#include "online/RecordDigest.h"
#include "online/RoomCode.h"
#include "online/RoomSeal.h"
#include "platform/headless/HeadlessPlatform.h"

#include <chrono>
#include <memory>
#include <span>

namespace kel {

namespace {

// How soon a line the link could not send goes again.
constexpr double SendAgainSeconds = 0.5;
// Lines that count for nothing beyond which the room is said to be flooded: a whole game passes
// over a few (lines sent again after a lost link, a claim that came second).
constexpr std::int64_t FloodedLines = 200;
const std::string Enter = "\r";

std::string RowText(const Console& console, Whole row) {
    std::string text;
    for (const ScreenCell& cell : console.ScreenBuffer[static_cast<std::size_t>(row)]) {
        text += static_cast<char>(cell.code + 32);
    }
    return text;
}

// Whether the log has given the line that `seat` typed here (`typed`), and stops the client
// when the line it gave is another.
bool SeatLineCame(RoomClient& client, int seat, const std::string& typed) {
    std::optional<KeyLine> line = TakeKeyLine(client.room, seat);
    if (!line) {
        return false;
    }
    std::vector<std::string> ours = ParseKeyFile(typed + "\\-");
    if (line->keys != ours) {
        client.room.problem = "Another program typed for this seat: this one stops here.";
    }
    return true;
}

bool OurLineCame(RoomClient& client) {
    return SeatLineCame(client, client.seat, client.typed);
}

// Said while the server's store has no room for our line, which is kept and goes again at
// each poll: the game goes on once some lines age out or the server's operator gives the
// store room.
const char* const StoreFullNotice =
    "the server's store is full: your line waits until it has room again";

// Tells the players when the server has no room for a line, and no more once it has.
void SayWhetherFull(RoomClient& client, Published answer) {
    if (answer == Published::Full) {
        client.room.notice = StoreFullNotice;
    } else if (answer == Published::Done && client.room.notice == StoreFullNotice) {
        client.room.notice.clear();
    }
}

// One try at publishing our line, after the last keys line read, at each poll until it is in
// the log, so that the game's display stays alive while the server is out of reach. Digests are
// on a subject of their own, so only another keys line (or a claim) can refuse ours: it is
// read at the next poll, and the line goes again after it. `unpublished` holds the sealed
// message, the same bytes at every try, so that a line whose answer was lost is kept once.
void PublishSeatLine(RoomClient& client, int seat, std::string& unpublished) {
    if (unpublished.empty() || !client.server->Connected()) {
        return;
    }
    // A line of ours with its index waiting already: it is in the log (published before a
    // drop), or another program typed it; either way ours goes no more.
    for (const KeyLine& waiting : client.room.waiting) {
        if (waiting.seat == seat && waiting.index == client.room.taken) {
            unpublished.clear();
            return;
        }
    }
    std::uint64_t sequence = 0;
    const Published answer = client.server->Publish(KeysSubject(client.subject), unpublished,
                                                    client.lastKeySequence, sequence);
    SayWhetherFull(client, answer);
    if (answer == Published::Done) {
        unpublished.clear();
    }
}

std::string SealedKeysLine(RoomClient& client, int seat, const std::string& typed,
                           const SignMessage& sign) {
    return GateMessage(
        client.box, client.secret,
        KeysLine(client.room.code, seat, client.room.taken, ParseKeyFile(typed + "\\-"), sign));
}

void PublishOurLine(RoomClient& client) {
    PublishSeatLine(client, client.seat, client.unpublished);
}

// A seat the computer plays here: its keys go to the game as it types them, and its Enter
// once the line, signed with the seat's key, is in the log. A line of the seat already in
// the log (published before this program was restarted) comes first.
struct ComputerLine {
    SeatSource typist;
    SeatIdentity identity;
    std::string typed;
    std::string unpublished;
    bool awaiting = false;
};

std::string ComputerKey(RoomClient& client, int seat, ComputerLine& line) {
    ReadNewLines(client);
    if (!client.room.problem.empty()) {
        return {};
    }
    if (!line.awaiting) {
        if (line.typed.empty()) {
            if (std::string logged = KeyFromLog(client, seat); !logged.empty()) {
                return logged;
            }
            if (!client.coming.empty()) {
                return {};
            }
        }
        std::string key = line.typist.poll();
        if (key.empty()) {
            return {};
        }
        if (key != Enter) {
            line.typed += JournalText(key);
            return key;
        }
        line.unpublished = SealedKeysLine(client, seat, line.typed, line.identity.sign);
        line.awaiting = true;
    }
    if (!SeatLineCame(client, seat, line.typed)) {
        PublishSeatLine(client, seat, line.unpublished);
        return {};
    }
    line.awaiting = false;
    line.typed.clear();
    line.unpublished.clear();
    return client.room.problem.empty() ? Enter : std::string();
}

Seat RoomComputerSeat(RoomClient& client, int seat, const RoomComputer& computer,
                      SeatIdentity identity) {
    auto line = std::make_shared<ComputerLine>();
    line->typist = ComputerSeat(computer.seats.level, computer.pace, *computer.clock).source;
    line->identity = std::move(identity);
    SeatSource source;
    source.begin = [line](const SeatPrompt& prompt, const PublicGame& game) {
        line->typist.begin(prompt, game);
    };
    source.poll = [&client, seat, line] { return ComputerKey(client, seat, *line); };
    source.untilNext = [&client, line] {
        if (client.refresh) {
            client.refresh();
        }
        double longest = line->typist.untilNext();
        if (line->awaiting) {
            longest = line->unpublished.empty() ? RoomQuietWaitSeconds : SendAgainSeconds;
        }
        return UntilRoomWakes(client, longest);
    };
    source.pressed = [line](const std::string& key) { line->typist.pressed(key); };
    return Seat{SeatKind::Computer, std::move(source)};
}

} // namespace

double UntilRoomWakes(RoomClient& client, double longest) {
    // Read first: at a prompt that reads nothing of the room (the last screen) lines would
    // wait for ever, and every wait return at once.
    ReadNewLines(client);
    if (client.server != nullptr && client.server->LineWaiting()) {
        return 0;
    }
    double wait = longest;
    if (client.untilDue) {
        wait = std::min(wait, std::max(0.0, client.untilDue()));
    }
    if (!client.unpublished.empty()) {
        wait = std::min(wait, SendAgainSeconds);
    }
    return wait;
}

void EnterRoom(RoomClient& client, const std::string& code, const std::string& version) {
    client.secret = DeriveRoomSecret(client.box, code);
    client.subject = client.secret.subject;
    client.room = NewRoomState(code, version);
}

namespace {

void ReadMessage(RoomClient& client, const RoomMessage& message) {
    // A message not sealed with the room's key is no line at all, nor is a digest on the keys
    // subject or another line on the digests': none of them is published there.
    const std::optional<std::string> line = OpenLine(client.box, client.secret, message.bytes);
    const bool placed = line && line->starts_with("DIGEST ") == message.digest;
    ReadRoomLine(client.room, placed ? *line : std::string("\x7f"), client.verify);
}

// Whether a digest can be read now: the room made and the digest's seat claimed, as they are
// when the log is read in its order; the digests' own consumer may run ahead of the keys'.
bool DigestReady(const RoomClient& client, const RoomMessage& message) {
    if (!client.room.made) {
        return false;
    }
    const std::optional<std::string> line = OpenLine(client.box, client.secret, message.bytes);
    const std::optional<SignedLine> digest = line ? ParseSignedLine(*line) : std::nullopt;
    return !digest || !client.room.owner[static_cast<std::size_t>(digest->seat)].empty();
}

// Digests that wait for their seat's claim: a few hundred at most (a game has a few hundred);
// beyond, the oldest counts for nothing.
constexpr std::size_t HeldDigests = 1000;

void ReadHeldDigests(RoomClient& client) {
    std::deque<RoomMessage> waiting;
    for (RoomMessage& held : client.heldDigests) {
        if (DigestReady(client, held)) {
            ReadMessage(client, held);
        } else {
            waiting.push_back(std::move(held));
        }
    }
    client.heldDigests = std::move(waiting);
}

} // namespace

void ReadNewLines(RoomClient& client) {
    if (client.server == nullptr) {
        return;
    }
    for (RoomMessage& message : client.server->Take()) {
        // Each subject's ordered consumer may deliver a line again after it was recreated.
        std::uint64_t& last = message.digest ? client.lastDigestSequence : client.lastKeySequence;
        if (message.sequence <= last) {
            continue;
        }
        last = message.sequence;
        client.lastSequence = std::max(client.lastSequence, message.sequence);
        // The two subjects come apart: a digest ahead of the room's first line or of its
        // seat's claim waits for them, as it would come after them in the log.
        if (message.digest && !DigestReady(client, message)) {
            if (client.heldDigests.size() == HeldDigests) {
                client.heldDigests.pop_front();
                ++client.room.ignored;
            }
            client.heldDigests.push_back(std::move(message));
            continue;
        }
        ReadMessage(client, message);
        if (!message.digest && !client.heldDigests.empty()) {
            ReadHeldDigests(client);
        }
    }
    if (client.room.ignored >= FloodedLines) {
        client.room.notice = "someone floods this room: " + std::to_string(client.room.ignored) +
                             " lines that count for nothing; the game goes on";
    }
}

bool PublishNext(RoomClient& client, const std::string& line,
                 const std::function<bool()>& stillWanted) {
    for (;;) {
        ReadNewLines(client);
        if (!client.room.problem.empty() || !stillWanted()) {
            return false;
        }
        std::uint64_t sequence = 0;
        const Published answer = client.server->Publish(
            KeysSubject(client.subject), GateMessage(client.box, client.secret, line),
            client.lastKeySequence, sequence);
        SayWhetherFull(client, answer);
        switch (answer) {
        case Published::Done:
            return true;
        case Published::Refused:
            // Another line came first: wait for it, then decide again.
            client.server->WaitForLine(0.2);
            break;
        case Published::Failed:
            // No answer (the link is down): libnats reconnects meanwhile.
            client.server->WaitForLine(0.5);
            break;
        case Published::Full:
            client.server->WaitForLine(1.0);
            break;
        }
    }
}

int RoomSeatOf(const SeatPrompt& prompt, const Console& console) {
    if (prompt.seat != 0) {
        return prompt.seat;
    }
    if (RowText(console, console.cursorRow).rfind("Press return to exit", 0) == 0) {
        return ThisClientOnly;
    }
    return 1;
}

std::string KeyFromLog(RoomClient& client, int roomSeat) {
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

std::string TypedKey(RoomClient& client, const std::string& key) {
    ReadNewLines(client);
    if (!client.room.problem.empty()) {
        return {};
    }
    if (client.awaitingOurLine) {
        if (!OurLineCame(client)) {
            PublishOurLine(client);
            return {};
        }
        client.awaitingOurLine = false;
        client.typed.clear();
        client.unpublished.clear();
        return client.room.problem.empty() ? Enter : std::string();
    }
    if (key.empty()) {
        return {};
    }
    if (key != Enter) {
        client.typed += JournalText(key);
        return key;
    }
    client.unpublished = SealedKeysLine(client, client.seat, client.typed, client.identity->sign);
    client.awaitingOurLine = true;
    return TypedKey(client, {});
}

std::string RoomKeyboard::PollKey() {
    const int roomSeat = RoomSeatOf(router->Current(), *console);
    if (roomSeat == ThisClientOnly) {
        if (client.catchingUp) {
            throw CaughtUp{};
        }
        return keys.PollKey();
    }
    if (roomSeat != client.seat || client.catchingUp) {
        std::string pressed = keys.PollKey();
        if (IsBreakKey(pressed) || pressed == "\t") {
            return pressed;
        }
        return KeyFromLog(client, roomSeat);
    }
    // Our own prompt: a line of ours already in the log (typed before a drop) comes first.
    if (client.typed.empty() && !client.awaitingOurLine) {
        std::string logged = KeyFromLog(client, roomSeat);
        if (!logged.empty() || !client.coming.empty()) {
            return logged;
        }
    } else if (!client.coming.empty()) {
        return KeyFromLog(client, roomSeat);
    }
    std::string pressed = client.awaitingOurLine ? std::string() : keys.PollKey();
    if (IsBreakKey(pressed) || pressed == "\t") {
        return pressed;
    }
    return TypedKey(client, pressed);
}

void RoomKeyboard::WaitForKey(double maxSeconds) {
    if (client.refresh) {
        client.refresh();
    }
    if (const double wait = UntilRoomWakes(client, maxSeconds); wait > 0) {
        keys.WaitForKey(wait);
    }
}

SeatPlan RoomSeatPlan(RoomClient& client, const RoomComputer& computer) {
    return [&client, computer](Whole players) {
        // From here on, a line of a seat beyond them counts for nothing.
        client.room.players = static_cast<int>(players);
        if (!SeatInGame(client.room, client.seat)) {
            // Claimed before the number of players was typed, and none of theirs.
            client.seat = 0;
            client.room.self = 0;
            client.room.notice =
                "the game has " + std::to_string(players) + " players: you are watching";
        }
        std::vector<Seat> seats;
        for (int seat = 1; seat <= players; ++seat) {
            if (seat == client.seat && !client.catchingUp) {
                seats.push_back(Seat{SeatKind::Person, {}});
                continue;
            }
            if (!client.catchingUp && seat > players - computer.seats.count && client.seat != 0) {
                std::optional<SeatIdentity> identity = computer.identity(seat);
                if (identity && ClaimSeat(client, seat, *identity)) {
                    seats.push_back(RoomComputerSeat(client, seat, computer, std::move(*identity)));
                    continue;
                }
            }
            SeatSource source;
            source.begin = [](const SeatPrompt&, const PublicGame&) {};
            source.poll = [&client, seat] { return KeyFromLog(client, seat); };
            source.untilNext = [&client] {
                if (client.refresh) {
                    client.refresh();
                }
                return UntilRoomWakes(client, RoomQuietWaitSeconds);
            };
            source.pressed = [](const std::string&) {};
            seats.push_back(Seat{SeatKind::Remote, std::move(source)});
        }
        return seats;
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

// Remembers every key the console reads.
class KeyRecorder final : public Keyboard {
  public:
    KeyRecorder(Keyboard& keys, std::vector<std::string>& record) : inner(keys), kept(record) {}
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

namespace {

// How far back a differing digest is answered: the others' verdict waits three lines.
constexpr std::int64_t DigestAnswerLines = 3;

// Our digest at the prompt after `index` lines, once: sent without waiting for the server (a
// digest lost with a dropped link only leaves this prompt checked by the other seats').
void SendDigest(RoomClient& client, std::int64_t index, std::uint64_t digest) {
    const auto published = client.room.digests.find(index);
    if ((published != client.room.digests.end() &&
         published->second[static_cast<std::size_t>(client.seat)]) ||
        !client.digestsSent.insert(index).second) {
        return;
    }
    client.digestsSent.erase(client.digestsSent.begin(),
                             client.digestsSent.lower_bound(index - 2 * DigestAnswerLines));
    client.server->Send(DigestsSubject(client.subject),
                        GateMessage(client.box, client.secret,
                                    DigestLine(client.room.code, client.seat, index, digest,
                                               client.identity->sign)));
}

} // namespace

void NotePrompt(RoomClient& client, const GameState& game, std::int64_t index) {
    const std::uint64_t digest = RecordDigest(game);
    NoteOwnDigest(client.room, index, digest);
    if (client.catchingUp || client.server == nullptr || client.seat == 0 ||
        index < client.publishDigestsFrom || !client.room.problem.empty()) {
        return;
    }
    if (index % DigestEvery == 0) {
        SendDigest(client, index, digest);
    }
    // Another seat's digest that differs from ours at a prompt where we said nothing: ours
    // answers it, so that a lone digest (which a seat's owner bent on stopping the game could
    // write where nobody else says anything) meets the others' and stops nobody but its writer.
    for (auto at = client.room.digests.lower_bound(index - DigestAnswerLines);
         at != client.room.digests.end() && at->first <= index; ++at) {
        const auto own = client.room.ownDigests.find(at->first);
        if (own == client.room.ownDigests.end()) {
            continue;
        }
        for (int seat = 1; seat <= RoomSeats; ++seat) {
            const auto& theirs = at->second[static_cast<std::size_t>(seat)];
            if (seat != client.seat && theirs && *theirs != own->second) {
                SendDigest(client, at->first, own->second);
                break;
            }
        }
    }
}

void WatchPrompts(RoomClient& client, Console& console, const GameState& game,
                  const std::int64_t& lines, const std::function<void(const Console&)>& then) {
    std::function<void(const Console&)> earlier = std::move(console.onLineWait);
    console.onLineWait = [&client, &game, &lines, earlier, then](const Console& waiting) {
        if (earlier) {
            earlier(waiting);
        }
        NotePrompt(client, game, lines);
        if (then) {
            then(waiting);
        }
    };
}

std::vector<std::string> CatchUp(RoomClient& client, const ObservedProgram& program) {
    auto machine = std::make_unique<HeadlessPlatform>();
    SilentKeyboard nobody(machine->clock);
    std::vector<std::string> keys;
    client.catchingUp = true;
    RoomKeyboard people(client, nobody);
    SeatRouter router(people, nobody, RoomSeatPlan(client));
    people.Follow(router);
    KeyRecorder recorder(router, keys);
    LineCounter counter(recorder);
    Platform quiet{machine->graphics, machine->text, counter, machine->clock, machine->speaker};
    try {
        program(quiet, [&](Console& console, const GameState& game) {
            people.Show(console);
            router.Attach(console, game);
            WatchPrompts(client, console, game, counter.lines);
        });
    } catch (const CaughtUp&) {
    }
    // The log runs out only where a line begins, so no line is half given.
    client.catchingUp = false;
    return keys;
}

bool ReadUpTo(RoomClient& client, std::uint64_t sequence, double quietSeconds) {
    const auto quiet = std::chrono::duration<double>(quietSeconds);
    auto deadline = std::chrono::steady_clock::now() + quiet;
    std::uint64_t read = client.lastKeySequence;
    for (ReadNewLines(client); client.lastKeySequence < sequence; ReadNewLines(client)) {
        const auto now = std::chrono::steady_clock::now();
        if (client.lastKeySequence != read) {
            read = client.lastKeySequence;
            deadline = now + quiet;
        } else if (now > deadline) {
            return false;
        }
        if (client.progress) {
            client.progress(client.lastKeySequence, sequence);
        }
        client.server->WaitForLine(0.1);
    }
    return true;
}

std::string MakeRoom(RoomClient& client, const std::string& version,
                     const std::function<std::optional<std::string>()>& newCode,
                     const NewSeatIdentity& newSeat) {
    // Codes found in use are drawn again, ten times at most; a busy server's silence is waited
    // out for longer (ten tries of 10 s and a second between).
    int unanswered = 0;
    for (int attempt = 0; attempt - unanswered < 10; ++attempt) {
        const auto code = newCode();
        if (!code) {
            continue;
        }
        std::uint64_t sequence = 0;
        const RoomSecret secret = DeriveRoomSecret(client.box, *code);
        const Published made = client.server->Publish(
            KeysSubject(secret.subject), GateMessage(client.box, secret, RoomMadeLine(version)), 0,
            sequence);
        if (made == Published::Failed) {
            // No answer in time: a busy server, or one out of reach for a moment.
            if (++unanswered == 10) {
                return "the server does not keep the room";
            }
            client.server->WaitForLine(1.0);
            continue;
        }
        if (made == Published::Full) {
            return "the server's store is full: it keeps no new room for now";
        }
        if (made == Published::Done) {
            EnterRoom(client, *code, version);
            client.identity = newSeat(*code);
            return {};
        }
    }
    return "no free room code was found";
}

bool ClaimSeat(RoomClient& client, int seat, const SeatIdentity& identity) {
    const std::string& owner = client.room.owner[static_cast<std::size_t>(seat)];
    if (owner.empty()) {
        const std::string claim =
            ClaimLine(client.room.code, seat, identity.publicKey, identity.sign);
        if (PublishNext(client, claim, [&] { return owner.empty(); })) {
            // Our claim is in the log: read up to it.
            ReadUpTo(client, client.lastKeySequence + 1);
        }
    }
    return owner == identity.publicKey;
}

std::string TakeSeat(RoomClient& client, int wanted, const NewSeatIdentity& newSeat) {
    for (;;) {
        const int seat = wanted != 0 ? wanted : FirstFreeSeat(client.room);
        if (seat == 0) {
            return std::string(RoomIsFull);
        }
        if (!SeatInGame(client.room, seat)) {
            return "the game has " + std::to_string(client.room.players) + " players: seat " +
                   std::to_string(seat) + " is none of theirs";
        }
        if (!client.room.owner[static_cast<std::size_t>(seat)].empty()) {
            return "seat " + std::to_string(seat) + " is taken";
        }
        if (!client.identity) {
            client.identity = newSeat(client.room.code);
        }
        const std::string claim =
            ClaimLine(client.room.code, seat, client.identity->publicKey, client.identity->sign);
        const bool published = PublishNext(client, claim, [&] {
            return client.room.owner[static_cast<std::size_t>(seat)].empty();
        });
        if (published) {
            // Our claim is in the log: read up to it.
            ReadUpTo(client, client.lastKeySequence + 1);
        }
        if (!client.room.problem.empty()) {
            return client.room.problem;
        }
        if (client.room.owner[static_cast<std::size_t>(seat)] == client.identity->publicKey) {
            client.seat = seat;
            client.room.self = seat;
            return {};
        }
    }
}

} // namespace kel
