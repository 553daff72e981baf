// The room server's keeper: the only program that sets the rules of the stream of rooms. It
// holds the keys the server trusts (tools/keeper/Mint.h) and signs a user of its own with
// them; players get users that may neither make the stream nor change it, so the first
// client on a fresh server cannot make it with rules of its own (roll-ups, deletes, purges).
// scripts/host runs it once the server is ready, and so does the service's unit. With --gate
// it goes on as the server's gate (online/RoomSeal.h) until it is stopped: it alone publishes
// on the rooms' subjects, and only lines whose sender holds the room's write key; and it
// mints the players' users.
//   kelvaranthos-keeper SERVER USER KEYS_FILE [--gate [--mints N]]
//   kelvaranthos-keeper --accounts KEYS_FILE DISK_BYTES
// --mints lets the gate mint at least N users a second and at once, for one address and in
// all (a benchmark's thousands of clients on one machine). The second prints the server configuration's accounts, making the keys in KEYS_FILE (mode
// 600) first if it has none; USER names the keeper's user in the server's records.

#include "platform/online/RoomServer.h"
#include "platform/online/SeatKey.h"
#include "tools/keeper/Mint.h"

#include <csignal>
#include <cstdlib>

#include <cstdio>
#include <string>

namespace {

volatile std::sig_atomic_t stopped = 0;

void Stop(int) {
    stopped = 1;
}

} // namespace

int main(int argc, char** argv) {
    const bool accounts = argc == 4 && std::string(argv[1]) == "--accounts";
    const bool gate = (argc == 5 || (argc == 7 && std::string(argv[5]) == "--mints")) &&
                      std::string(argv[4]) == "--gate";
    const double mints = argc == 7 ? std::atof(argv[6]) : 0;
    if ((argc != 4 && !gate) || mints < 0) {
        std::fputs("usage: kelvaranthos-keeper SERVER USER KEYS_FILE [--gate [--mints N]]\n"
                   "       kelvaranthos-keeper --accounts KEYS_FILE DISK_BYTES\n",
                   stderr);
        return 2;
    }
    if (!kel::StartSodium()) {
        std::fputs("kelvaranthos-keeper: libsodium does not start\n", stderr);
        return 1;
    }
    std::string failure;
    const auto keys = kel::ReadServerKeys(argv[accounts ? 2 : 3], accounts, failure);
    if (!keys) {
        std::fprintf(stderr, "kelvaranthos-keeper: %s\n", failure.c_str());
        return 1;
    }
    if (accounts) {
        std::fputs(kel::AccountsConfig(*keys, std::stoll(argv[3])).c_str(), stdout);
        return 0;
    }
    const kel::NatsCredentials keeper = kel::UnboundCredentials(keys->rooms, argv[2]);
    if (failure = kel::KeepRoomStream(argv[1], keeper); !failure.empty()) {
        std::fprintf(stderr, "kelvaranthos-keeper: %s\n", failure.c_str());
        return 1;
    }
    if (gate) {
        std::signal(SIGTERM, Stop);
        std::signal(SIGINT, Stop);
        kel::MintService mint;
        kel::AllowMints(mint, mints);
        if (failure = kel::StartMint(argv[1], keeper, keys->rooms, mint); failure.empty()) {
            failure = kel::ServeRoomGate(
                argv[1], keeper, kel::SodiumSeal(), [] { return stopped == 0; },
                [] {
                    // Whoever started the gate waits for this line before sending players.
                    std::puts("kelvaranthos-keeper: the gate is open");
                    std::fflush(stdout);
                });
        }
        if (!failure.empty()) {
            std::fprintf(stderr, "kelvaranthos-keeper: %s\n", failure.c_str());
            return 1;
        }
    }
    return 0;
}
