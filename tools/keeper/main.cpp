// The room server's keeper: the only program that sets the rules of the stream of rooms. It
// holds the keys the server trusts (tools/keeper/Mint.h) and signs a user of its own with
// them; players get users that may neither make the stream nor change it, so the first
// client on a fresh server cannot make it with rules of its own (roll-ups, deletes, purges).
// scripts/host runs it once the server is ready, and so does the service's unit. With --gate
// it goes on as the server's gate (online/RoomSeal.h) until it is stopped: it alone publishes
// on the rooms' subjects, and only lines whose sender holds the room's write key; it mints the
// players' users; and it sweeps the consumers beyond a client's bounds
// (platform/online/ConsumerSweep.h).
//   kelvaranthos-keeper SERVER USER KEYS_FILE [--gate [--mints N] [--user-seconds N]]
//   kelvaranthos-keeper --accounts KEYS_FILE DISK_BYTES
// --mints lets the gate mint at least N users a second and at once, for one address and in
// all (a benchmark's thousands of clients on one machine); --user-seconds makes the users it
// mints last N seconds instead of a day (a test of their renewal). The second prints the
// server configuration's accounts, making the keys in KEYS_FILE (mode 600) first if it has
// none; USER names the keeper's user in the server's records.

#include "platform/online/RoomServer.h"
#include "platform/online/SeatKey.h"
#include "tools/keeper/Mint.h"

#include <csignal>
#include <cstdlib>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace {

volatile std::sig_atomic_t stopped = 0;

void Stop(int) {
    stopped = 1;
}

struct GateOptions {
    bool gate = false;
    double mints = 0;
    long long userSeconds = kel::MintedUserSeconds;
};

// The options after KEYS_FILE, or nothing when they are not the keeper's.
std::optional<GateOptions> ReadGateOptions(int argc, char** argv) {
    GateOptions options;
    if (argc == 4) {
        return options;
    }
    if (argc < 5 || std::string_view(argv[4]) != "--gate") {
        return std::nullopt;
    }
    options.gate = true;
    for (int i = 5; i < argc; i += 2) {
        const std::string_view name = argv[i];
        char* end = nullptr;
        const double value = i + 1 < argc ? std::strtod(argv[i + 1], &end) : -1;
        if (end == nullptr || *end != '\0' || value < 0) {
            return std::nullopt;
        }
        if (name == "--mints") {
            options.mints = value;
        } else if (name == "--user-seconds" && value >= 1) {
            options.userSeconds = static_cast<long long>(value);
        } else {
            return std::nullopt;
        }
    }
    return options;
}

} // namespace

int main(int argc, char** argv) {
    const bool accounts = argc == 4 && std::string(argv[1]) == "--accounts";
    const std::optional<GateOptions> options = ReadGateOptions(argc, argv);
    if (!options) {
        std::fputs("usage: kelvaranthos-keeper SERVER USER KEYS_FILE [--gate [--mints N] "
                   "[--user-seconds N]]\n"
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
    if (options->gate) {
        std::signal(SIGTERM, Stop);
        std::signal(SIGINT, Stop);
        kel::MintedAddresses minted;
        kel::MintService mint;
        kel::AllowMints(mint, options->mints);
        mint.userSeconds = options->userSeconds;
        mint.minted = &minted;
        kel::ConsumerSweep sweep;
        if (failure = kel::StartMint(argv[1], keeper, keys->rooms, mint); failure.empty()) {
            failure = kel::StartConsumerSweep(argv[1], keeper, kel::PublicText(keys->rooms),
                                              kel::UnboundCredentials(keys->system, "sweep"),
                                              minted, sweep);
        }
        if (failure.empty()) {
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
