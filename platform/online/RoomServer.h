#pragma once

// The room's server: a NATS server with JetStream, through libnats. It orders the lines of
// every room and keeps them; this is all the input and output of a room.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace kel {

struct RoomMessage {
    std::uint64_t sequence = 0; // the stream's
    std::string bytes;
};

enum class Published { Done, Refused, Failed };

struct RoomConnection;

class RoomServer {
  public:
    RoomServer();
    ~RoomServer();
    RoomServer(const RoomServer&) = delete;
    RoomServer& operator=(const RoomServer&) = delete;

    // Connects to `address` ("host", "host:port" or a nats:// or tls:// address) and makes
    // the stream of rooms if it is not there. Gives the reason when it cannot.
    std::string Connect(const std::string& address);
    // The sequence of the room's last line; 0 for a room that does not exist.
    std::uint64_t LastSequence(const std::string& subject, std::string& failure);
    // Follows the room's lines from its first; they wait in `Take`.
    std::string Follow(const std::string& subject);
    // The lines that came since the last call, in order.
    std::deque<RoomMessage> Take();
    // Waits until a line came or `seconds` passed.
    void WaitForLine(double seconds);
    // Publishes when the room's last line is still `expected` (0: when the room is empty).
    Published Publish(const std::string& subject, const std::string& line, std::uint64_t expected,
                      std::uint64_t& sequence);
    // Publishes whatever came before.
    Published PublishAnyway(const std::string& subject, const std::string& line);
    bool Connected() const;

  private:
    std::unique_ptr<RoomConnection> connection;
};

// "nats://HOST:PORT": the address as libnats takes it.
std::string ServerUrl(const std::string& address);

} // namespace kel
