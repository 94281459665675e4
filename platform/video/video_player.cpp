/*
 * Gives each video state a fixed lower-case name and decides whether an address may go to a player
 * back end. The address tests stop at the first failure and pass its reason to a caller that asked
 * for one.
 */
#include "platform/video/video_player.hpp"

namespace quillora {

std::string_view VideoStateName(VideoState state) {
    switch (state) {
        case VideoState::Idle:
            return "idle";
        case VideoState::Loading:
            return "loading";
        case VideoState::Playing:
            return "playing";
        case VideoState::Paused:
            return "paused";
        case VideoState::Ended:
            return "ended";
        case VideoState::Failed:
            return "failed";
    }
    return "unknown";
}

bool IsPlayableVideoAddress(std::string_view url, std::string* why) {
    const auto refuse = [why](std::string reason) {
        if (why != nullptr) *why = std::move(reason);
        return false;
    };
    // Longer than any address a lesson service hands out; keeps logs and the player's queue small.
    constexpr std::size_t MaxLength = 4096;
    if (url.empty()) return refuse("no address");
    if (url.size() > MaxLength) return refuse("the address is longer than " + std::to_string(MaxLength));
    std::size_t rest = 0;
    if (url.starts_with("https://")) {
        rest = 8;
    } else if (url.starts_with("http://")) {
        rest = 7;
    } else {
        return refuse("only http:// and https:// addresses are played");
    }
    for (const char c : url) {
        // Unsigned, so that bytes of 0x80 and above stay large: as negative chars they would fall
        // below 0x20 and count as control characters.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) return refuse("the address holds a control character");
    }
    const std::string_view host = url.substr(rest, url.find_first_of("/?#", rest) - rest);
    if (host.empty()) return refuse("the address names no host");
    return true;
}

}  // namespace quillora
