/*
 * Converts keys to names and back through one table indexed by the enum's value.
 */
#include "platform/core/keys.hpp"

#include <array>

namespace quillora {

namespace {
// Must follow the order of Key's enumerators, or names shift to other keys.
constexpr std::array<std::string_view, KeyCount> Names = {"up",     "down",  "space",  "enter", "r",
                                                          "escape", "minus", "equals", "left",  "right"};
}  // namespace

std::optional<Key> KeyNamed(std::string_view name) {
    for (int i = 0; i < KeyCount; ++i) {
        if (Names[static_cast<std::size_t>(i)] == name) return static_cast<Key>(i);
    }
    return std::nullopt;
}

std::string_view KeyName(Key key) {
    const auto i = static_cast<std::size_t>(key);
    // A Key cast from 10 or more gets an empty name.
    return i < Names.size() ? Names[i] : std::string_view{};
}

}  // namespace quillora
