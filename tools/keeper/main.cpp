// The room server's keeper: the only program that sets the rules of the stream of rooms. The
// server's configuration gives it a user of its own; players connect without one and may
// neither make the stream nor change it, so the first client on a fresh server cannot make
// it with rules of its own (roll-ups, deletes, purges). scripts/host runs it once the server
// is ready, and so does the service's unit.
//   kelvaranthos-keeper SERVER USER PASSWORD_FILE
// The password is read from the file's first line, so that no process list shows it.

#include "platform/online/RoomServer.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: kelvaranthos-keeper SERVER USER PASSWORD_FILE\n", stderr);
        return 2;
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
    return 0;
}
