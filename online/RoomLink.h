#pragma once

// What a room's client needs of its server: the room's lines as they come, and publishing
// with the expected last sequence. Natively libnats gives it (platform/online/RoomServer);
// the page gives it through the NATS WebSocket client in JavaScript.

#include <cstdint>
#include <deque>
#include <string>

namespace kel {

struct RoomMessage {
    std::uint64_t sequence = 0; // the stream's
    std::string bytes;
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
    // Publishes when the room's last line is still `expected` (0: when the room is empty);
    // Refused when it is not (JetStream's "wrong last sequence"), Failed without an answer.
    virtual Published Publish(const std::string& subject, const std::string& line,
                              std::uint64_t expected, std::uint64_t& sequence) = 0;
    // Publishes whatever came before.
    virtual Published PublishAnyway(const std::string& subject, const std::string& line) = 0;
    virtual bool Connected() const = 0;
};

} // namespace kel
