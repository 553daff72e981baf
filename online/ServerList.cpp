/*
 * Cuts the typed text at each comma and checks each piece before keeping it, so one bad piece
 * discards the whole list.
 */
#include "online/ServerList.h"

namespace kel {

std::optional<std::vector<std::string>> ParseServerList(std::string_view typed) {
    std::vector<std::string> servers;
    for (;;) {
        const std::size_t comma = typed.find(',');
        const std::string_view server = typed.substr(0, comma);
        if (server.empty()) {
            return std::nullopt;
        }
        for (const char c : server) {
            // Without the cast, bytes above 127 would be negative where char is signed and be
            // refused.
            if (static_cast<unsigned char>(c) <= ' ' || c == 127) {
                return std::nullopt;
            }
        }
        servers.emplace_back(server);
        if (comma == std::string_view::npos) {
            return servers;
        }
        typed.remove_prefix(comma + 1);
    }
}

} // namespace kel
