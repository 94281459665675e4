// Who a request comes from: the peer, or the client a trusted proxy names, never what an
// untrusted peer writes in a header.
#include "services/client_address.hpp"

#include <gtest/gtest.h>

namespace quillora::services {
namespace {

TEST(AddressRange, MatchesAddressesAndNetworksOfEitherFamily) {
    const struct {
        const char* range;
        const char* address;
        bool inside;
    } cases[] = {
        {"127.0.0.1", "127.0.0.1", true},
        {"127.0.0.1", "127.0.0.2", false},
        {"10.0.0.0/8", "10.200.3.4", true},
        {"10.0.0.0/8", "11.0.0.1", false},
        {"10.1.2.3/8", "10.9.9.9", true},
        {"192.168.4.0/22", "192.168.7.255", true},
        {"192.168.4.0/22", "192.168.8.0", false},
        {"::1", "::1", true},
        {"::1", "::2", false},
        {"fd00::/8", "fd12:3456::1", true},
        {"fd00::/8", "fe80::1", false},
        {"127.0.0.1", "::ffff:127.0.0.1", true},
        {"0.0.0.0/0", "203.0.113.9", true},
        {"0.0.0.0/0", "2001:db8::1", false},
        {"127.0.0.1", "not an address", false},
    };
    for (const auto& c : cases) {
        const auto range = AddressRange::Parse(c.range);
        ASSERT_TRUE(range) << c.range;
        EXPECT_EQ(range->Contains(c.address), c.inside) << c.range << " " << c.address;
    }
    for (const char* bad : {"", "127.0.0.1/33", "::1/129", "10.0.0.0/", "10.0.0.0/x", "localhost", "1.2.3"}) {
        EXPECT_FALSE(AddressRange::Parse(bad)) << bad;
    }
}

TEST(TrustedProxies, BelieveForwardingHeadersOnlyFromAListedPeer) {
    TrustedProxies proxies;
    std::string error;
    ASSERT_TRUE(proxies.Add("127.0.0.1, ::1 10.0.0.0/8", &error)) << error;
    const struct {
        const char* peer;
        const char* forwardedFor;
        const char* realIp;
        const char* client;
    } cases[] = {
        // Not a proxy: the headers are the client's own words.
        {"203.0.113.5", "198.51.100.1", "198.51.100.2", "203.0.113.5"},
        {"127.0.0.1", "198.51.100.7", "", "198.51.100.7"},
        {"::1", "2001:db8::7", "", "2001:db8::7"},
        // The nearest untrusted hop, read from the right: what the client wrote further left is not it.
        {"127.0.0.1", "6.6.6.6, 198.51.100.7", "", "198.51.100.7"},
        {"127.0.0.1", "198.51.100.7, 10.1.1.1", "", "198.51.100.7"},
        {"127.0.0.1", "", "198.51.100.9", "198.51.100.9"},
        {"127.0.0.1", "", "", "127.0.0.1"},
        // Garbage stops the walk at the last hop a proxy vouched for.
        {"127.0.0.1", "junk, 10.2.2.2", "", "10.2.2.2"},
        {"127.0.0.1", "junk", "198.51.100.9", "198.51.100.9"},
        {"127.0.0.1", " [2001:db8::1] ", "", "2001:db8::1"},
        {"10.9.9.9", "::ffff:198.51.100.3", "", "198.51.100.3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(proxies.ClientOf(c.peer, c.forwardedFor, c.realIp), c.client)
            << c.peer << " / " << c.forwardedFor << " / " << c.realIp;
    }
    EXPECT_FALSE(proxies.Add("127.0.0.1, nonsense", &error));
    EXPECT_NE(error.find("nonsense"), std::string::npos);
}

TEST(TrustedProxies, NoneListedMeansThePeerAlways) {
    const TrustedProxies none;
    EXPECT_EQ(none.ClientOf("127.0.0.1", "198.51.100.7", "198.51.100.8"), "127.0.0.1");
    EXPECT_FALSE(none.Trusts("127.0.0.1"));
}

}  // namespace
}  // namespace quillora::services
