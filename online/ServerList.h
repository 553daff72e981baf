#pragma once

// A room server's addresses as a player types them: one server, or the servers of a cluster
// separated by commas ("a.example:4222,b.example:4222"), each "host", "host:port" or a
// nats://, tls://, ws:// or wss:// address. A client tries them in the order given and moves to
// the next when its server is lost; the join line shown to friends lists them all.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kel {

// The addresses, in order; nothing when one is empty or holds a space or a control character
// (the list must stay one word of a command line).
std::optional<std::vector<std::string>> ParseServerList(std::string_view typed);

} // namespace kel
