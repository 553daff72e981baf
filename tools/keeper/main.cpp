// The room server's keeper: the only program that sets the rules of the stream of rooms. The
// server's configuration gives it a user of its own; players connect without one and may
// neither make the stream nor change it, so the first client on a fresh server cannot make
// it with rules of its own (roll-ups, deletes, purges). scripts/host runs it once the server
// is ready, and so does the service's unit. With --gate it goes on as the server's gate
// (online/RoomSeal.h) until it is stopped: it alone publishes on the rooms' subjects, and only
// lines whose sender holds the room's write key.
//   kelvaranthos-keeper SERVER USER PASSWORD_FILE [--gate]
// The password is read from the file's first line, so that no process list shows it.

#include "platform/online/RoomServer.h"
#include "platform/online/SeatKey.h"

#include <csignal>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

volatile std::sig_atomic_t stopped = 0;

void Stop(int) {
    stopped = 1;
}

} // namespace

int main(int argc, char** argv) {
    const bool gate = argc == 5 && std::string(argv[4]) == "--gate";
    if (argc != 4 && !gate) {
        std::fputs("usage: kelvaranthos-keeper SERVER USER PASSWORD_FILE [--gate]\n", stderr);
        return 2;
    }
    if (!kel::StartSodium()) {
        std::fputs("kelvaranthos-keeper: libsodium does not start\n", stderr);
        return 1;
    }
    std::ifstream file(argv[3]);
    std::string password;
    if (!std::getline(file, password)) {
        std::fprintf(stderr, "kelvaranthos-keeper: cannot read the password in %s\n", argv[3]);
        return 1;
    }
    if (const std::string failure = kel::KeepRoomStream(argv[1], argv[2], password);
        !failure.empty()) {
        std::fprintf(stderr, "kelvaranthos-keeper: %s\n", failure.c_str());
        return 1;
    }
    if (gate) {
        std::signal(SIGTERM, Stop);
        std::signal(SIGINT, Stop);
        if (const std::string failure = kel::ServeRoomGate(
                argv[1], argv[2], password, kel::SodiumSeal(), [] { return stopped == 0; },
                [] {
                    // Whoever started the gate waits for this line before sending players.
                    std::puts("kelvaranthos-keeper: the gate is open");
                    std::fflush(stdout);
                });
            !failure.empty()) {
            std::fprintf(stderr, "kelvaranthos-keeper: %s\n", failure.c_str());
            return 1;
        }
    }
    return 0;
}
