// Many rooms at once on one server, each a whole game typed by its three seats at full
// speed, every seat a client of its own (its own connection, its own game on the headless
// platform), as bench/room-load runs it:
//   kelvaranthos-room-load SERVER ROOMS KEYFILE
// Prints the keys typed, the seconds taken, and the time from a line's Enter typed at its
// seat to the other seats' games reading that Enter (median, 99th percentile, largest).

#include "bench/rooms/Quantile.h"
#include "app/Program.h"
#include "journal/KeyFile.h"
#include "online/RoomClient.h"
#include "online/RoomCode.h"
#include "online/ServerList.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/online/RoomServer.h"
#include "platform/online/SeatKey.h"

#include <nats/nats.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using namespace kel;
using Steady = std::chrono::steady_clock;

constexpr int Seats = 3;
constexpr auto StartSpacing = std::chrono::milliseconds(20);

// The golden game's lines, each as the keys of the line (with its Enter).
std::vector<std::vector<std::string>> LinesOf(const std::string& text) {
    std::vector<std::vector<std::string>> lines(1);
    for (const std::string& key : ParseKeyFile(text)) {
        lines.back().push_back(key);
        if (key == "\r") {
            lines.emplace_back();
        }
    }
    lines.pop_back();
    return lines;
}

// A seat that cannot follow its room, or whose room has stood still for a minute, ends its
// game instead of waiting for ever.
void WaitOrGiveUp(RoomServer& server, const RoomState& room, double seconds) {
    thread_local std::int64_t lastRead = -1;
    thread_local Steady::time_point since = Steady::now();
    if (!room.problem.empty()) {
        throw ProgramEnded{3};
    }
    if (room.linesRead != lastRead) {
        lastRead = room.linesRead;
        since = Steady::now();
    } else if (Steady::now() - since > std::chrono::seconds(60)) {
        throw ProgramEnded{4};
    }
    server.WaitForLine(seconds);
}

struct Room {
    std::string code;
    std::mutex lock;
    std::vector<Steady::time_point> typed; // by line, when its Enter was typed
    std::vector<int> typedBy;              // by line, the seat that typed it
    std::vector<double> delays;            // seconds, at the other seats
    std::condition_variable changed;       // `seated` changed: the next seat may come
    int seated = 0;                        // under `lock`; negative: the room's seats give up
    void Seated(int count) {
        {
            const std::lock_guard<std::mutex> held(lock);
            seated = count < 0 ? count : seated + count;
        }
        changed.notify_all();
    }
};

// Types the seat's lines of the golden game at full speed, as the game asks for them; waits
// on the room's server.
class SeatTyping final : public Keyboard {
  public:
    SeatTyping(const std::vector<std::vector<std::string>>& golden, RoomServer& server,
               Room& shared, int seat)
        : lines(golden), room(server), stats(shared), mine(seat) {}
    // The count of lines the game has read, which says which line it asks for.
    void Follow(const std::int64_t& read) { counter = &read; }
    std::string PollKey() override {
        const auto line = static_cast<std::size_t>(*counter);
        if (line != current) {
            current = line;
            position = 0;
        }
        if (line >= lines.size() || position >= lines[line].size()) {
            return {};
        }
        const std::string& key = lines[line][position++];
        ++typed;
        if (key == "\r" && line + 1 < lines.size()) { // the last Return is each seat's own
            const std::lock_guard<std::mutex> held(stats.lock);
            stats.typed[line] = Steady::now();
            stats.typedBy[line] = mine;
        }
        return key;
    }
    void WaitForKey(double maxSeconds) override { WaitOrGiveUp(room, *client, maxSeconds); }
    const RoomState* client = nullptr;
    long typed = 0;

  private:
    const std::vector<std::vector<std::string>>& lines;
    RoomServer& room;
    Room& stats;
    int mine;
    const std::int64_t* counter = nullptr;
    std::size_t current = static_cast<std::size_t>(-1);
    std::size_t position = 0;
};

// Nobody presses keys at the other seats' prompts; the waits are the server's.
class Waiting final : public Keyboard {
  public:
    Waiting(RoomServer& server, const RoomState& state) : room(server), client(state) {}
    std::string PollKey() override { return {}; }
    void WaitForKey(double maxSeconds) override { WaitOrGiveUp(room, client, maxSeconds); }

  private:
    RoomServer& room;
    const RoomState& client;
};

// Notes when the game reads each line's Enter that another seat typed.
class Arrivals final : public Keyboard {
  public:
    Arrivals(Keyboard& keys, Room& shared, int seat) : inner(keys), stats(shared), mine(seat) {}
    std::string PollKey() override {
        std::string key = inner.PollKey();
        if (key == "\r") {
            const Steady::time_point now = Steady::now();
            const std::lock_guard<std::mutex> held(stats.lock);
            if (line < stats.typed.size() && stats.typedBy[line] != 0 &&
                stats.typedBy[line] != mine) {
                stats.delays.push_back(
                    std::chrono::duration<double>(now - stats.typed[line]).count());
            }
            ++line;
        }
        return key;
    }
    void WaitForKey(double maxSeconds) override { inner.WaitForKey(maxSeconds); }

  private:
    Keyboard& inner;
    Room& stats;
    int mine;
    std::size_t line = 0;
};

long PlaySeat(const std::string& server, Room& room, int seat,
              const std::vector<std::vector<std::string>>& lines, std::string& failure) {
    RoomServer connection;
    if (failure = connection.Connect(server); !failure.empty()) {
        room.Seated(-Seats);
        return 0;
    }
    RoomClient client;
    client.server = &connection;
    client.verify = Verifier();
    client.box = SodiumSeal();
    const NewSeatIdentity newSeat = [](const std::string&) { return IdentityOf(NewSeatKey()); };
    if (seat == 1) {
        if (failure = MakeRoom(client, "load", NewRoomCode, newSeat); !failure.empty()) {
            room.Seated(-Seats); // the room's other seats give up
            return 0;
        }
        const std::lock_guard<std::mutex> held(room.lock);
        room.code = client.room.code;
    } else {
        // Asleep until the seat before has taken its seat: thousands of seats that looked
        // every few milliseconds would be the load themselves.
        std::unique_lock<std::mutex> held(room.lock);
        room.changed.wait(held, [&] { return room.seated < 0 || room.seated >= seat - 1; });
        if (room.seated < 0) {
            failure = "the room was not made";
            return 0;
        }
        EnterRoom(client, room.code, "load");
    }
    if (failure = connection.Follow(client.subject); !failure.empty()) {
        room.Seated(-Seats); // the seats after this one wait for it no more
        return 0;
    }
    std::string why;
    ReadUpTo(client, connection.LastSequence(KeysSubject(client.subject), why));
    if (failure = TakeSeat(client, seat, newSeat); !failure.empty()) {
        room.Seated(-Seats);
        return 0;
    }
    room.Seated(1);
    auto machine = std::make_unique<HeadlessPlatform>();
    Waiting waiting(connection, client.room);
    SeatTyping typing(lines, connection, room, seat);
    typing.client = &client.room;
    RoomKeyboard people(client, typing);
    SeatRouter router(people, waiting, RoomSeatPlan(client));
    people.Follow(router);
    Arrivals arrivals(router, room, seat);
    LineCounter counter(arrivals);
    typing.Follow(counter.lines);
    Platform platform{machine->graphics, machine->text, counter, machine->clock, machine->speaker};
    RunObservedProgram(platform, [&](Console& console, const GameState& game) {
        people.Show(console);
        router.Attach(console, game);
        WatchPrompts(client, console, game, counter.lines);
    });
    if (!client.room.problem.empty()) {
        failure = client.room.problem;
    } else if (client.room.linesRead == 0) {
        failure = "nothing read";
    } else if (counter.lines != static_cast<std::int64_t>(lines.size())) {
        failure = "the game ended after " + std::to_string(counter.lines) + " lines";
    }
    return typing.typed;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 || !StartSodium()) {
        std::fputs("usage: kelvaranthos-room-load SERVER ROOMS KEYFILE\n", stderr);
        return 2;
    }
    // A cluster's servers: each seat's client is given them from another one on, so that the
    // seats of a room are spread over the servers.
    const std::vector<std::string> servers =
        ParseServerList(argv[1]).value_or(std::vector<std::string>{argv[1]});
    const auto serversFrom = [&servers](std::size_t first) {
        std::string list;
        for (std::size_t i = 0; i < servers.size(); ++i) {
            list += (i == 0 ? "" : ",") + servers[(first + i) % servers.size()];
        }
        return list;
    };
    const int count = std::atoi(argv[2]);
    const auto text = ReadKeyFileText(argv[3]);
    if (!text || count < 1) {
        std::fputs("kelvaranthos-room-load: no rooms, or no key file\n", stderr);
        return 2;
    }
    const auto lines = LinesOf(*text);
    // Every seat's handlers on a few delivery threads of libnats, as many as processors.
    nats_SetMessageDeliveryPoolSize(
        static_cast<int>(std::max(1U, std::thread::hardware_concurrency())));
    std::vector<std::unique_ptr<Room>> rooms;
    for (int i = 0; i < count; ++i) {
        rooms.push_back(std::make_unique<Room>());
        rooms.back()->typed.resize(lines.size());
        rooms.back()->typedBy.resize(lines.size());
    }
    std::atomic<long> keys{0};
    std::atomic<int> failed{0};
    std::mutex report;
    const Steady::time_point start = Steady::now();
    std::vector<std::thread> seats;
    std::size_t played = 0;
    for (auto& room : rooms) {
        for (int seat = 1; seat <= Seats; ++seat) {
            const auto begins = StartSpacing * static_cast<int>(played / Seats);
            seats.emplace_back(
                [&, seat, begins, shared = room.get(), server = serversFrom(played++)] {
                    // The rooms begin one after another, 50 a second, as players come to a server.
                    std::this_thread::sleep_for(begins);
                    std::string failure;
                    keys += PlaySeat(server, *shared, seat, lines, failure);
                    if (!failure.empty()) {
                        ++failed;
                        const std::lock_guard<std::mutex> held(report);
                        std::fprintf(stderr, "room %s seat %d: %s\n", shared->code.c_str(), seat,
                                     failure.c_str());
                    }
                });
        }
    }
    for (std::thread& seat : seats) {
        seat.join();
    }
    const double seconds = std::chrono::duration<double>(Steady::now() - start).count();
    std::vector<double> delays;
    for (const auto& room : rooms) {
        delays.insert(delays.end(), room->delays.begin(), room->delays.end());
    }
    std::printf("rooms %d, seats %d, failed %d\n", count, count * Seats, failed.load());
    std::printf("keys typed %ld in %.2f s: %.0f keys per second\n", keys.load(), seconds,
                static_cast<double>(keys.load()) / seconds);
    std::printf("Enter typed to the other seats' games: %zu lines, median %.1f ms, p99 %.1f ms, "
                "largest %.1f ms\n",
                delays.size(), 1000 * Quantile(delays, 0.5), 1000 * Quantile(delays, 0.99),
                1000 * Quantile(delays, 1.0));
    return failed.load() == 0 ? 0 : 1;
}
