/*
 * Checks how a typed, comma-separated server list is split, and how its entries become full URLs
 * for libnats.
 */
#include "online/ServerList.h"
#include "platform/online/RoomServer.h"

#include <gtest/gtest.h>

namespace kel {
namespace {

using Servers = std::vector<std::string>;

TEST(ServerList, ACommaSeparatesTheServersOfACluster) {
    // One empty entry or a space or tab refuses the whole list; accepted entries stay as typed,
    // with no scheme or port added.
    const struct {
        const char* typed;
        std::optional<Servers> servers;
    } cases[] = {
        {"example.org", Servers{"example.org"}},
        {"a:4222,b:4225,c", Servers{"a:4222", "b:4225", "c"}},
        {"tls://a.example:4222,tls://b.example:4222",
         Servers{"tls://a.example:4222", "tls://b.example:4222"}},
        {"ws://a:4223,wss://b", Servers{"ws://a:4223", "wss://b"}},
        {"", std::nullopt},
        {"a,", std::nullopt},
        {",a", std::nullopt},
        {"a,,b", std::nullopt},
        {"a, b", std::nullopt},
        {"a\tb", std::nullopt},
    };
    for (const auto& [typed, servers] : cases) {
        // The quotes make an empty or blank-holding input visible in a failure.
        EXPECT_EQ(ParseServerList(typed), servers) << '"' << typed << '"';
    }
}

TEST(ServerList, EachServerGetsTheSchemeAndPortLibnatsWants) {
    EXPECT_EQ(ServerUrls("a,b:4225,tls://c"),
              (Servers{"nats://a:4222", "nats://b:4225", "tls://c:4222"}));
    // Joined with a comma and a space, a form ParseServerList refuses.
    EXPECT_EQ(ServerUrlsText("a,b:4225"), "nats://a:4222, nats://b:4225");
}

} // namespace
} // namespace kel
