#include "platform/online/OnlineMain.h"

#include "journal/KeyFile.h"
#include "journal/Resume.h"
#include "online/Presence.h"
#include "online/RoomCode.h"
#include "online/RoomPauses.h"
#include "platform/online/RoomIntro.h"
#include "platform/online/RoomServer.h"
#include "platform/online/SeatKey.h"
#include "platform/real/Journal.h"
#include "platform/real/RealPlatform.h"
#include "platform/terminal/Terminal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace kel {

namespace {

constexpr int RoomFailureStatus = 1;

int Fail(const std::string& message) {
    std::fprintf(stderr, "kelvaranthos: %s\n", message.c_str());
    return RoomFailureStatus;
}

// The room's files on this machine: the seat's secret (CODE.seed), the secrets of the seats
// our computer plays (CODE.seatN.seed), and the room's keys as the game read them
// (CODE.keys), to watch again with --replay.
struct RoomFiles {
    std::string folder; // empty with --no-journal: nothing is kept
    std::vector<int> seedLocks;

    RoomFiles() = default;
    RoomFiles(const RoomFiles&) = delete;
    RoomFiles& operator=(const RoomFiles&) = delete;
    ~RoomFiles() {
        for (const int lock : seedLocks) {
            close(lock);
        }
    }
};

// The rooms' folder, with each missing folder of its path made private as the journal makes
// its own; empty, with the reason in `why`, when the seat's key cannot be kept there.
std::string RoomsFolder(const RealSettings& settings, std::string& why) {
    if (!settings.journal) {
        why = "--no-journal keeps nothing";
        return {};
    }
    const std::string state = JournalFolder(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
    if (state.empty()) {
        why = "neither XDG_STATE_HOME nor HOME names a folder";
        return {};
    }
    const std::string folder = state + "/rooms";
    if (std::string failure = MakePrivateFolders(folder); !failure.empty()) {
        why = failure;
        return {};
    }
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        why = "cannot write in " + folder + " (" + std::strerror(errno) + ")";
        return {};
    }
    return folder;
}

// Asked before a seat is claimed when its key cannot be kept: the player may still play, but
// once the program ends nobody can type for the seat again. Asked before the game's screen,
// on the terminal; with no terminal to ask, the seat is not claimed.
bool PlayWithoutKeptKey(const std::string& why) {
    std::fprintf(stderr,
                 "kelvaranthos: this seat could not be taken again after the program ends: %s; "
                 "go on (y/N)? ",
                 why.c_str());
    std::fflush(stderr);
    if (isatty(STDIN_FILENO) == 0) {
        std::fputs("\n", stderr);
        return false;
    }
    char answer[16] = {};
    if (std::fgets(answer, sizeof answer, stdin) == nullptr) {
        return false;
    }
    return answer[0] == 'y' || answer[0] == 'Y';
}

// `name` is the room's code, or the code and ".seatN" for a seat our computer plays.
std::string SeedPath(const RoomFiles& files, const std::string& name) {
    return files.folder + "/" + name + ".seed";
}

// The seed of our seat in this room, if this machine has one; the file is locked, so that
// two programs here cannot play one seat.
std::optional<SeatKey> LoadSeatKey(RoomFiles& files, const std::string& code, std::string& why) {
    // `code` may name a computer's seat too (see SeedPath).
    if (files.folder.empty()) {
        return std::nullopt;
    }
    const int file = open(SeedPath(files, code).c_str(), O_RDWR | O_CLOEXEC);
    if (file < 0) {
        return std::nullopt;
    }
    files.seedLocks.push_back(file);
    if (flock(file, LOCK_EX | LOCK_NB) != 0) {
        why = "another kelvaranthos on this machine plays this room's seat already";
        return std::nullopt;
    }
    char text[64] = {};
    const ssize_t read = pread(file, text, sizeof text - 1, 0);
    std::string line(text, read > 0 ? static_cast<std::size_t>(read) : 0);
    line = line.substr(0, line.find('\n'));
    const auto seed = FromBase64Url(line);
    std::optional<SeatKey> key = seed ? SeatKeyFromSeed(*seed) : std::nullopt;
    if (!key) {
        why = SeedPath(files, code) + " holds no seat's key";
    }
    return key;
}

// Keeps the seed (0600, in the 0700 folder): it never leaves this machine.
void SaveSeatKey(RoomFiles& files, const std::string& code, const SeatKey& key) {
    if (files.folder.empty()) {
        return;
    }
    const int file =
        open(SeedPath(files, code).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (file < 0) {
        std::fprintf(stderr, "kelvaranthos: the seat's key cannot be kept: this seat cannot be "
                             "taken again after the program ends\n");
        return;
    }
    const std::string text = Base64Url(key.seed) + "\n";
    const bool written = write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    fsync(file);
    flock(file, LOCK_EX | LOCK_NB);
    files.seedLocks.push_back(file);
    (void)written;
}

// Appends the keys the game reads to the room's key file, a line at a time.
class RoomKeyFile final : public Keyboard {
  public:
    RoomKeyFile(Keyboard& keys, const std::string& path, const std::vector<std::string>& before)
        : inner(keys) {
        if (path.empty()) {
            return;
        }
        file = std::fopen(path.c_str(), "w");
        for (const std::string& key : before) {
            Write(key);
        }
    }
    ~RoomKeyFile() override {
        if (file != nullptr) {
            std::fclose(file);
        }
    }
    RoomKeyFile(const RoomKeyFile&) = delete;
    RoomKeyFile& operator=(const RoomKeyFile&) = delete;
    std::string PollKey() override {
        std::string key = inner.PollKey();
        if (!key.empty() && !IsBreakKey(key)) {
            Write(key);
        }
        return key;
    }
    void WaitForKey(double maxSeconds) override { inner.WaitForKey(maxSeconds); }

  private:
    void Write(const std::string& key) {
        if (file != nullptr) {
            std::fputs(JournalText(key).c_str(), file);
            if (key == "\r") {
                std::fflush(file);
            }
        }
    }

    Keyboard& inner;
    std::FILE* file = nullptr;
};

// The computer's seats of a room we made: --computer's, kept beside the seat's key so that
// the maker's program, joining again, plays them again.
ComputerSeats ComputerSeatsOfRoom(const RoomFiles& files, const std::string& code,
                                  const RealSettings& settings) {
    const std::string path = files.folder.empty() ? "" : files.folder + "/" + code + ".computer";
    if (settings.room == RoomRole::Make) {
        const ComputerSeats seats = ComputerSeatsNamed(settings.computer).value_or(ComputerSeats{});
        if (seats.count > 0 && !path.empty()) {
            if (std::FILE* file = std::fopen(path.c_str(), "w")) {
                std::fprintf(file, "%s\n", ComputerSeatsText(seats).c_str());
                std::fclose(file);
            }
        }
        return seats;
    }
    char text[16] = {};
    std::FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "r");
    if (file == nullptr) {
        return {};
    }
    const bool read = std::fgets(text, sizeof text, file) != nullptr;
    std::fclose(file);
    std::string line = read ? text : "";
    line = line.substr(0, line.find('\n'));
    return ComputerSeatsNamed(line).value_or(ComputerSeats{});
}

std::string PlayerAt(const GameState& game, const SeatPrompt& prompt, int roomSeat) {
    const Whole slot = prompt.prompt.player;
    if (prompt.seat != 0 && slot >= 1 && slot <= MaxPlayers &&
        !game.PlayerName[static_cast<std::size_t>(slot)].empty() &&
        prompt.prompt.kind != PromptKind::Name) {
        return game.PlayerName[static_cast<std::size_t>(slot)];
    }
    return "seat " + std::to_string(roomSeat);
}

std::vector<std::string> StatusLines(const RoomClient& client, const RoomServer& server,
                                     const GameState& game, const SeatPrompt& prompt, int roomSeat,
                                     const std::string& address, const PresenceSaid& said) {
    const std::string code = ShownRoomCode(client.room.code);
    std::string first = "room " + code + ": ";
    if (!client.room.problem.empty()) {
        first += "stopped";
    } else if (!server.Connected()) {
        first += "the server is out of reach, trying again";
    } else if (roomSeat == ThisClientOnly) {
        first += "the game is over";
    } else if (roomSeat == 0) {
        first += "the game goes on"; // a pause of the game's: nobody's prompt
    } else if (!said.turn.empty() && roomSeat != client.seat) {
        first += said.turn;
    } else {
        first += roomSeat == client.seat ? "your turn"
                                         : "waiting for " + PlayerAt(game, prompt, roomSeat);
        // A watcher is told on the row below, where a player reads the line for friends.
        if (client.seat != 0 && said.watching > 0) {
            first += "; " + WatchingText(said.watching);
        }
    }
    std::string second;
    const std::string watching = WatchingText(said.watching);
    if (!client.room.problem.empty()) {
        second = client.room.problem;
    } else if (!said.news.empty()) {
        second = said.news;
    } else if (!client.room.notice.empty()) {
        second = client.room.notice;
    } else if (client.seat == 0) {
        second = said.watching > 1 ? watching : "watching";
    } else {
        second = "seat " + std::to_string(client.seat) +
                 "; others join with: kelvaranthos --join " + code + "@" + address;
    }
    return {first, second};
}

// The seats this program plays: its own and the computer's.
std::vector<int> SeatsPlayedHere(const RoomClient& client,
                                 const std::array<std::string, RoomSeats + 1>& computerKeys) {
    std::vector<int> seats;
    for (int seat = 1; seat <= RoomSeats; ++seat) {
        const auto at = static_cast<std::size_t>(seat);
        if (seat == client.seat ||
            (!computerKeys[at].empty() && client.room.owner[at] == computerKeys[at])) {
            seats.push_back(seat);
        }
    }
    return seats;
}

double SecondsNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

int PlayInRoom(const RealSettings& settings, const ObservedProgram& program) {
    if (!StartSodium()) {
        return Fail("no source of randomness for the seat's key");
    }
    const std::string version =
        VersionText().substr(std::string("kelvaranthos ").size(), VersionText().size() - 14);
    auto server = std::make_unique<RoomServer>();
    if (const std::string failure = server->Connect(settings.server); !failure.empty()) {
        return Fail(failure);
    }
    RoomClient client;
    client.server = server.get();
    client.verify = Verifier();
    client.box = SodiumSeal();
    RoomFiles files;
    std::string unkept;
    files.folder = RoomsFolder(settings, unkept);
    if (!unkept.empty() && settings.room != RoomRole::Watch && !PlayWithoutKeptKey(unkept)) {
        return Fail("no seat taken");
    }
    const NewSeatIdentity newSeat = [&files](const std::string& code) {
        const SeatKey key = NewSeatKey();
        SaveSeatKey(files, code, key);
        return IdentityOf(key);
    };
    if (settings.room == RoomRole::Make) {
        if (const std::string failure = MakeRoom(client, version, NewRoomCode, newSeat);
            !failure.empty()) {
            return Fail(failure);
        }
    } else {
        EnterRoom(client, settings.roomCode, version);
    }
    const std::string shownCode = ShownRoomCode(client.room.code);
    std::string failure;
    const std::uint64_t last = server->LastSequence(KeysSubject(client.subject), failure);
    if (last == 0) {
        return Fail(failure.empty() ? "there is no room " + shownCode + " at " + settings.server +
                                          " (or it has expired)"
                                    : failure);
    }
    if (failure = server->Follow(client.subject); !failure.empty()) {
        return Fail(failure);
    }
    // Who is in the room is heard from here on, and said once the game is on the screen.
    RoomServer& heard = *server;
    const PresenceLink presenceLink{
        [&heard](const std::string& subject, const std::string& message) {
            heard.SendPresence(subject, message);
        },
        [&heard] { return heard.TakePresence(); }};
    Presence presence = NewPresence(client.box.random(8), ProgramKind::Terminal);
    if (failure = server->HearPresence(PresenceSubject(client.subject)); !failure.empty()) {
        return Fail(failure);
    }
    if (!ReadUpTo(client, last)) {
        return Fail("the room's lines do not come: the server is too slow or out of reach");
    }
    if (!client.room.problem.empty()) {
        return Fail(client.room.problem);
    }
    if (settings.room == RoomRole::Join && !client.identity) {
        if (const auto key = LoadSeatKey(files, client.room.code, failure)) {
            client.identity = IdentityOf(*key);
        }
        if (!failure.empty()) {
            return Fail(failure);
        }
    }
    const int owned = client.identity ? SeatOf(client.room, client.identity->publicKey) : 0;
    const bool ours = settings.room != RoomRole::Watch && owned != 0 &&
                      (settings.seat == 0 || settings.seat == owned);
    if (ours) {
        client.seat = owned;
        client.room.self = owned;
    }
    // The game played quietly up to the log's end first: once it has read its number of
    // players, only their seats can be taken.
    const std::vector<std::string> replayed = CatchUp(client, program);
    client.publishDigestsFrom = client.room.taken;
    if (settings.room != RoomRole::Watch && !ours) {
        const int wanted = settings.room == RoomRole::Make ? 1 : settings.seat;
        failure = TakeSeat(client, wanted, newSeat);
        if (failure == RoomIsFull && wanted == 0) {
            // A friend come too late still sees the game.
            client.room.notice = "the room is full: you are watching";
            std::fprintf(stderr, "Room %s is full: watching it (--watch %s@%s).\n",
                         shownCode.c_str(), shownCode.c_str(), settings.server.c_str());
        } else if (!failure.empty()) {
            return Fail(failure);
        }
    }
    if (client.seat != 0) {
        std::fprintf(stderr, "Room %s, seat %d. Friends join with: kelvaranthos --join %s@%s\n",
                     shownCode.c_str(), client.seat, shownCode.c_str(), settings.server.c_str());
    } else if (settings.room == RoomRole::Watch) {
        std::fprintf(stderr, "Room %s: watching. Friends join with: kelvaranthos --join %s@%s\n",
                     shownCode.c_str(), shownCode.c_str(), settings.server.c_str());
    }

    auto real = std::make_unique<RealPlatform>(settings);
    if (!real->CanShowAnything()) {
        return Fail("nothing to play on: no terminal and no graphical display");
    }
    // The room's link ends the wait for keys when a line or news of the link comes: the
    // program sleeps until something happens. Undone before the platform goes.
    struct LinkWakes {
        RoomServer& link;
        ~LinkWakes() { link.WakeWith({}); }
    } linkWakes{*server};
    server->WakeWith([platform = real.get()] { platform->WakeKeyboard(); });
    const std::string again =
        client.seat == 0 ? "" : "kelvaranthos --join " + shownCode + "@" + settings.server;
    SetSignalFarewell(again.empty() ? ""
                                    : "The room goes on: " + again + " takes your seat again.\n");
    Platform& shown = real->Bundle();
    RoomComputer computer;
    computer.seats = ComputerSeatsOfRoom(files, client.room.code, settings);
    computer.pace = PaceNamed(settings.pace).value_or(Pace::Normal);
    computer.clock = &shown.clock;
    computer.identity = [&files, &client](int seat) -> std::optional<SeatIdentity> {
        const std::string name = client.room.code + ".seat" + std::to_string(seat);
        std::string why;
        if (const auto kept = LoadSeatKey(files, name, why)) {
            return IdentityOf(*kept);
        }
        if (!why.empty()) {
            std::fprintf(stderr, "kelvaranthos: %s\n", why.c_str());
            return std::nullopt;
        }
        const SeatKey key = NewSeatKey();
        SaveSeatKey(files, name, key);
        return IdentityOf(key);
    };
    // The seats this program plays are its own and the computer's, known by their keys.
    std::array<std::string, RoomSeats + 1> computerKeys{};
    computer.identity = [identity = computer.identity, &computerKeys](int seat) {
        std::optional<SeatIdentity> given = identity(seat);
        if (given) {
            computerKeys[static_cast<std::size_t>(seat)] = given->publicKey;
        }
        return given;
    };
    PauseTypeAhead typeAhead(shown.keyboard);
    RoomKeyboard people(client, typeAhead);
    SeatRouter router(people, typeAhead, RoomSeatPlan(client, computer));
    people.Follow(router);
    RoomKeyFile keyFile(router,
                        files.folder.empty() ? "" : files.folder + "/" + client.room.code + ".keys",
                        replayed);
    // The game's pauses look at the room too (online/RoomPauses.h).
    bool pausing = false;
    PauseClock pauseClock(shown.clock, [&] {
        pausing = true;
        if (client.refresh) {
            client.refresh();
        }
    });
    Platform live{shown.graphics, shown.text, keyFile, pauseClock, shown.speaker};
    ResumingPlatform resuming(live, replayed);
    // Whose prompt it is, noted at each prompt; shown while the game waits, which it does only
    // once the quiet replay is over.
    int promptSeat = 0;
    int beepedFor = 0;
    const GameState* record = nullptr;
    std::array<std::string, RoomSeats + 1> names{}; // by seat, as the names are typed
    const auto nameOf = [&names](int seat) {
        const std::string& name = names[static_cast<std::size_t>(seat)];
        return name.empty() ? "seat " + std::to_string(seat) : name;
    };
    client.refresh = [&] {
        if (record == nullptr) {
            return;
        }
        if (promptSeat == client.seat && beepedFor != client.seat) {
            shown.speaker.Tone(640, 2); // the game's beep: your turn has come
        }
        beepedFor = promptSeat;
        const double now = SecondsNow();
        KeepPresence(presence, presenceLink, client.box, client.secret, client.room,
                     SeatsPlayedHere(client, computerKeys), now);
        const PresenceSaid said = SayPresence(presence, client.room, promptSeat,
                                              promptSeat == ThisClientOnly, nameOf, now);
        real->ShowStatus(StatusLines(client, *server, *record, router.Current(),
                                     pausing ? 0 : promptSeat, settings.server, said));
    };
    // The waits for keys and lines sleep until a line, a beat or a key comes, and no later
    // than this program's next beat.
    client.untilDue = [&presence] { return SecondsUntilBeat(presence, SecondsNow()); };
    Platform& resumed = resuming.Bundle();
    LineCounter counter(resumed.keyboard);
    Platform played{resumed.graphics, resumed.text, counter, resumed.clock, resumed.speaker};
    // A room just made, where the terminal has no row for the line friends type: its maker
    // reads that line and the room's code on a screen before the game's first one.
    bool playing = true;
    if (settings.room == RoomRole::Make && client.seat != 0 && real->StatusRowsHidden(2)) {
        playing = ShowRoomIntro(shown, RoomIntroRows(shownCode, client.seat, settings.server));
    }
    const std::function<void(Console&, const GameState&)> observed = [&](Console& console,
                                                                         const GameState& game) {
        record = &game;
        resuming.Attach(console);
        people.Show(console);
        router.Attach(console, game);
        WatchPrompts(client, console, game, counter.lines, [&](const Console& waiting) {
            promptSeat = RoomSeatOf(router.Current(), waiting);
            pausing = false;
            typeAhead.PromptBegins(promptSeat == ThisClientOnly ||
                                   (client.seat != 0 && promptSeat == client.seat));
            if (game.turnNumber < 1) {
                for (int seat = 1; seat <= game.playerCount && seat <= RoomSeats; ++seat) {
                    names[static_cast<std::size_t>(seat)] =
                        game.PlayerName[static_cast<std::size_t>(seat)];
                }
            }
        });
    };
    const int result = playing ? program(played, observed) : 0;
    client.refresh = nullptr;
    client.untilDue = nullptr;
    // The others hear at once that this program has left, not ten seconds later.
    LeavePresence(presence, presenceLink, client.box, client.secret);
    SetSignalFarewell("");
    server->WakeWith({});
    real.reset();
    if (!client.room.problem.empty()) {
        std::fprintf(stderr, "kelvaranthos: %s\n", client.room.problem.c_str());
    } else if (!again.empty()) {
        std::fprintf(stderr, "You left room %s: %s takes your seat again.\n", shownCode.c_str(),
                     again.c_str());
    }
    return result;
}

} // namespace kel
