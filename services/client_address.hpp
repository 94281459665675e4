#pragma once
// Who a request comes from. Behind a reverse proxy every connection comes from the proxy, so a
// per-client limit would count all learners as one; the proxy names the client in
// X-Forwarded-For (or X-Real-IP). Those headers are believed only on a connection from a proxy
// the operator listed (--trusted-proxy): anyone else could write any address into them.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillora::services {

// One address ("127.0.0.1", "::1") or a network ("10.0.0.0/8", "fd00::/8").
class AddressRange {
public:
    static std::optional<AddressRange> Parse(std::string_view text);
    bool Contains(std::string_view address) const;

private:
    std::array<std::uint8_t, 16> bytes_{};  // IPv4 as ::ffff:a.b.c.d
    int prefix_ = 128;
};

class TrustedProxies {
public:
    TrustedProxies() = default;
    // Addresses and networks separated by commas or spaces; false (with `error`) on one that is
    // neither.
    bool Add(std::string_view list, std::string* error);
    bool Empty() const { return ranges_.empty(); }
    bool Trusts(std::string_view peer) const;

    // The client of a request that arrived from `peer`: the peer itself unless it is trusted;
    // then the nearest address in X-Forwarded-For that is not a trusted proxy (read from the
    // right, where the proxies appended), else X-Real-IP, else the peer.
    std::string ClientOf(const std::string& peer, std::string_view forwardedFor,
                         std::string_view realIp) const;

private:
    std::vector<AddressRange> ranges_;
};

// The address in the form the server logs and counts it ("192.0.2.7", "2001:db8::1"), or none
// for text that is not an address.
std::optional<std::string> CanonicalAddress(std::string_view text);

}  // namespace quillora::services
