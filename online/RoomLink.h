#pragma once

// What a room's client needs of its server: the room's lines as they come, and publishing
// with the expected last sequence of the subject published on (the room's keys or digests
// subject, online/RoomSeal.h). Natively libnats gives it (platform/online/RoomServer);
// the page gives it through the NATS WebSocket client in JavaScript.

#include <cstdint>
#include <deque>
#include <string>

namespace kel {

struct RoomMessage {
    std::uint64_t sequence = 0; // the stream's
    std::string bytes;
    bool digest = false; // on the room's digests subject (online/RoomSeal.h), not its keys'
};

// Full: the server keeps no more lines, its store at its limit (JetStream's "resources
// exceeded"), until some age out or its operator gives it room.
enum class Published { Done, Refused, Failed, Full };

class RoomLink {
  public:
    virtual ~RoomLink() = default;
    // The room's lines that came since the last call, in order, from its first line on.
    virtual std::deque<RoomMessage> Take() = 0;
    // Waits until a line came or `seconds` passed.
    virtual void WaitForLine(double seconds) = 0;
    // Whether lines came that `Take` has not given yet: a wait for keys then returns at once.
    virtual bool LineWaiting() const = 0;
    // Publishes when the subject's last line is still `expected` (0: when it has none);
    // Refused when it is not (JetStream's "wrong last sequence"), Failed without an answer.
    // Sent again after a lost answer, the same message is kept once.
    virtual Published Publish(const std::string& subject, const std::string& line,
                              std::uint64_t expected, std::uint64_t& sequence) = 0;
    // Publishes whatever came before.
    virtual Published PublishAnyway(const std::string& subject, const std::string& line) = 0;
    // Publishes after whatever came before, so that no other line can refuse it, and without
    // holding the game for the server's answer where the link can: Done once the line is on
    // its way, and the link sends it again until the server has it (the same message sent
    // twice is kept once). Failed when it cannot go now: the caller sends it again later.
    virtual Published Send(const std::string& subject, const std::string& line) = 0;
    virtual bool Connected() const = 0;
};

} // namespace kel
