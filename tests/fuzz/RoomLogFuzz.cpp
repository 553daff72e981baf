// Any bytes on a room's subject, one message per line of the input, into a client's reading of
// the log. The signature check is replaced by one the fuzzer can pass (a signature whose
// first byte is zero "verifies"), so that owners' lines of every kind are reached too. Nothing
// may crash; a key line the game takes must be of the seat and the index it asked for, and
// hold only keys a line may hold.

#include "online/RoomLog.h"
#include "platform/KeyFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool Verify(std::string_view publicKey, std::string_view, std::string_view signature) {
    return publicKey.size() == kel::PublicKeyBytes && signature.size() == kel::SignatureBytes &&
           signature[0] == '\0';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    kel::RoomState room = kel::NewRoomState("ACE34MNPRT", "1.0.0");
    kel::ReadRoomLine(room, "ROOM 1.0.0", Verify);
    std::size_t start = 0;
    int prompt = 0;
    while (start <= input.size() && room.problem.empty()) {
        const std::size_t end = std::min(input.find('\n', start), input.size());
        kel::ReadRoomLine(room, input.substr(start, end - start), Verify);
        start = end + 1;
        // The game asks the seats in turn, as it would.
        const int seat = 1 + prompt % kel::RoomSeats;
        const std::int64_t index = room.taken;
        if (const auto line = kel::TakeKeyLine(room, seat)) {
            Require(line->seat == seat && line->index == index && room.taken == index + 1);
            for (const std::string& key : line->keys) {
                Require(!key.empty() && key != "\r" && !kel::IsBreakKey(key));
            }
            ++prompt;
        }
        kel::NoteOwnDigest(room, room.taken, 0);
    }
    return 0;
}
