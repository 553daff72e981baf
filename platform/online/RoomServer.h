#pragma once

// The room's server: a NATS server with JetStream, through libnats. It orders the lines of
// every room and keeps them; this is all the input and output of a room.

#include "online/RoomLink.h"
#include "online/RoomSeal.h"
#include "platform/online/NatsKeys.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kel {

struct RoomConnection;

class RoomServer final : public RoomLink {
  public:
    RoomServer();
    ~RoomServer() override;
    RoomServer(const RoomServer&) = delete;
    RoomServer& operator=(const RoomServer&) = delete;

    // Connects to `address` ("host", "host:port" or a nats:// or tls:// address; the servers of
    // a cluster separated by commas, online/ServerList.h) and checks that its stream of rooms
    // keeps this program's rules. Gives the reason when it cannot.
    std::string Connect(const std::string& address);
    // The sequence of the room's last line; 0 for a room that does not exist.
    std::uint64_t LastSequence(const std::string& subject, std::string& failure);
    // Follows the room's lines from its first; they wait in `Take`.
    std::string Follow(const std::string& subject);
    std::deque<RoomMessage> Take() override;
    void WaitForLine(double seconds) override;
    bool LineWaiting() const override;
    // Called, on libnats's thread, when a line comes or the link drops or comes back: the
    // program's wait for keys is woken by it.
    void WakeWith(std::function<void()> wake);
    Published Publish(const std::string& subject, const std::string& line, std::uint64_t expected,
                      std::uint64_t& sequence) override;
    Published PublishAnyway(const std::string& subject, const std::string& line) override;
    Published Send(const std::string& subject, const std::string& line) override;
    bool Connected() const override;

    // The room's beats (online/Presence.h): heard on `subject` from now on, taken as they
    // came; sent to the gate without waiting for anything.
    std::string HearPresence(const std::string& subject);
    std::vector<std::string> TakePresence();
    void SendPresence(const std::string& subject, const std::string& message);

  private:
    std::unique_ptr<RoomConnection> connection;
};

// "nats://HOST:PORT": the address as libnats takes it.
std::string ServerUrl(const std::string& address);
// Each address of a list (online/ServerList.h) as libnats takes it, and all of them as said.
std::vector<std::string> ServerUrls(const std::string& addresses);
std::string ServerUrlsText(const std::string& addresses);

// The keeper's side: connects as the user `keeper` (platform/online/NatsKeys.h) and makes
// the stream of rooms with this program's rules, or sets them on the stream there. Gives the
// reason when it cannot.
std::string KeepRoomStream(const std::string& address, const NatsCredentials& keeper);

// The server's gate (online/RoomSeal.h), connected as `keeper`, while `goOn` says so; `opened`
// is called once the server holds its subscriptions, so lines sent from then on are served.
std::string ServeRoomGate(const std::string& address, const NatsCredentials& keeper,
                          const SealPrimitives& box,
                          const std::function<bool()>& goOn,
                          const std::function<void()>& opened = {});

} // namespace kel
