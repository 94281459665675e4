/*
 * Works out which address a request came from when it may have passed through listed proxies.
 * Address text is parsed into one 16-byte form, so an IPv4 address and its IPv4-mapped IPv6
 * spelling compare as equal. `AddressRange` pairs such bytes with a prefix length,
 * `TrustedProxies` collects ranges, and `ClientOf` walks the forwarded list against them from the
 * right. Text that does not parse gives an empty optional or false, or ends the walk.
 */
#include "services/client_address.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace quillora::services {
namespace {

// The result is a view into the caller's text, so it must not outlive it.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// 16 bytes for either family; IPv4 (and IPv4 mapped into IPv6) as ::ffff:a.b.c.d.
std::optional<std::array<std::uint8_t, 16>> Bytes(std::string_view text, bool* v4 = nullptr) {
    // Brackets go only as a pair around the whole text: "[::1]" parses, but with a port after it
    // the text fails.
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
    // `inet_pton` needs a terminated string, which a view does not promise; refusing a length
    // equal to the buffer's leaves room for the zero.
    if (text.empty() || text.size() >= INET6_ADDRSTRLEN) return std::nullopt;
    char buffer[INET6_ADDRSTRLEN] = {};
    std::memcpy(buffer, text.data(), text.size());
    std::array<std::uint8_t, 16> out{};
    in_addr a4{};
    if (::inet_pton(AF_INET, buffer, &a4) == 1) {
        out[10] = 0xFF;
        out[11] = 0xFF;
        std::memcpy(out.data() + 12, &a4, 4);
        if (v4) *v4 = true;
        return out;
    }
    in6_addr a6{};
    if (::inet_pton(AF_INET6, buffer, &a6) != 1) return std::nullopt;
    std::memcpy(out.data(), &a6, 16);
    // An address spelled in the mapped IPv6 form counts as IPv4 too, so `CanonicalAddress` writes
    // it in dotted form.
    if (v4) {
        static constexpr std::uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
        *v4 = std::memcmp(out.data(), kMapped, 12) == 0;
    }
    return out;
}

}  // namespace

std::optional<std::string> CanonicalAddress(std::string_view text) {
    bool v4 = false;
    const auto bytes = Bytes(Trim(text), &v4);
    if (!bytes) return std::nullopt;
    char out[INET6_ADDRSTRLEN] = {};
    if (v4) {
        ::inet_ntop(AF_INET, bytes->data() + 12, out, sizeof out);
    } else {
        ::inet_ntop(AF_INET6, bytes->data(), out, sizeof out);
    }
    return std::string(out);
}

std::optional<AddressRange> AddressRange::Parse(std::string_view text) {
    text = Trim(text);
    const auto slash = text.find('/');
    bool v4 = false;
    const auto bytes = Bytes(text.substr(0, slash), &v4);
    if (!bytes) return std::nullopt;
    AddressRange range;
    range.bytes_ = *bytes;
    // Without a slash all 128 bits count, so the range is a single address.
    range.prefix_ = 128;
    if (slash != std::string_view::npos) {
        const auto digits = text.substr(slash + 1);
        int prefix = -1;
        const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), prefix);
        // `from_chars` stops at the first character that is no digit, so "8x" is refused by the
        // check that it reached the end.
        if (ec != std::errc() || ptr != digits.data() + digits.size() || digits.empty()) return std::nullopt;
        if (prefix < 0 || prefix > (v4 ? 32 : 128)) return std::nullopt;
        // IPv4 sits in the last 4 of the 16 bytes, so its prefix moves by 96 bits: /8 becomes 104,
        // and the loop below clears bytes 13 to 15.
        range.prefix_ = v4 ? prefix + 96 : prefix;
    }
    // The address's bits past the prefix do not matter: 10.1.2.3/8 is 10.0.0.0/8.
    for (int bit = range.prefix_; bit < 128; ++bit) {
        range.bytes_[static_cast<std::size_t>(bit / 8)] &= static_cast<std::uint8_t>(~(0x80u >> (bit % 8)));
    }
    return range;
}

bool AddressRange::Contains(std::string_view address) const {
    const auto bytes = Bytes(Trim(address));
    if (!bytes) return false;
    const int whole = prefix_ / 8;
    if (std::memcmp(bytes->data(), bytes_.data(), static_cast<std::size_t>(whole)) != 0) return false;
    // Bits left over in a partly covered byte. Returning at 0 also keeps a prefix of 128 from
    // reading a 17th byte.
    const int rest = prefix_ % 8;
    if (rest == 0) return true;
    // For 4 left-over bits, 0xFF00 >> 4 is 0x0FF0, cut to 0xF0. Only the candidate is masked,
    // because `Parse` has already cleared the stored byte.
    const auto mask = static_cast<std::uint8_t>(0xFF00u >> rest);
    return ((*bytes)[static_cast<std::size_t>(whole)] & mask) == bytes_[static_cast<std::size_t>(whole)];
}

bool TrustedProxies::Add(std::string_view list, std::string* error) {
    std::size_t start = 0;
    while (start <= list.size()) {
        // Comma and space both separate, so "a, b" yields an empty item between them, which is
        // skipped.
        const auto end = list.find_first_of(", ", start);
        const auto item =
            list.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!item.empty()) {
            const auto range = AddressRange::Parse(item);
            if (!range) {
                if (error) *error = "not an address or network: " + std::string(item);
                return false;
            }
            // Stored as it is read, so the ranges ahead of a bad entry stay when the call returns
            // false.
            ranges_.push_back(*range);
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return true;
}

bool TrustedProxies::Trusts(std::string_view peer) const {
    return std::any_of(ranges_.begin(), ranges_.end(),
                       [&](const AddressRange& r) { return r.Contains(peer); });
}

std::string TrustedProxies::ClientOf(const std::string& peer, std::string_view forwardedFor,
                                     std::string_view realIp) const {
    // Both header values count only if the direct peer is in a listed range; otherwise the peer is
    // returned as given.
    if (ranges_.empty() || !Trusts(peer)) return peer;
    // Each proxy appends the address it was reached from; the right end is the nearest hop. What
    // stands left of the first untrusted address was written by the client and means nothing.
    std::string_view rest = forwardedFor;
    std::string nearest;
    while (!Trim(rest).empty()) {
        // Takes the rightmost item. For "x, y, p" with only p in the ranges, p is passed over, y
        // is returned and x is never read.
        const auto comma = rest.rfind(',');
        const auto item = Trim(comma == std::string_view::npos ? rest : rest.substr(comma + 1));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(0, comma);
        const auto address = CanonicalAddress(item);
        if (!address) break;  // garbage from here on: the last good hop is as far as anyone vouches
        nearest = *address;
        if (!Trusts(*address)) return nearest;
    }
    // Reached when the list ran out or broke off at an unreadable item; `realIp` is consulted only
    // if no hop was read.
    if (!nearest.empty()) return nearest;
    if (const auto address = CanonicalAddress(realIp)) return *address;
    return peer;
}

}  // namespace quillora::services
