/*
 * Checks that MintHostKey shortens an IPv6 host to its /64 network, so hosts sharing their first
 * four groups share one key, while an IPv4-mapped address becomes plain IPv4 and other text stays
 * unchanged.
 */
#include "tools/keeper/Mint.h"

#include <gtest/gtest.h>

namespace kel {
namespace {

TEST(MintTest, AnIPv6AddressMintsWithItsWholeNetwork) {
    struct Case {
        const char* host;
        const char* key;
    };
    for (const Case& c : {
             Case{"203.0.113.7", "203.0.113.7"},
             Case{"2001:db8:1:2::7", "2001:db8:1:2::/64"},
             Case{"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
             Case{"2001:db8:1:3::7", "2001:db8:1:3::/64"},
             Case{"::ffff:203.0.113.7", "203.0.113.7"},
             Case{"", ""},
             Case{"not an address", "not an address"},
         }) {
        EXPECT_EQ(MintHostKey(c.host), c.key) << c.host;
    }
}

} // namespace
} // namespace kel
