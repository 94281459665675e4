#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quillora {

// The keys a scene can bind to its controls (Element::BindKey). A pressed key taps the topmost
// shown control bound to it, as a finger on that control would.
enum class Key : std::uint8_t { Up, Down, Space, Enter, R, Escape };
inline constexpr int KeyCount = 6;

// "up", "down", "space", "enter", "r", "escape" (the control channel's names).
std::optional<Key> KeyNamed(std::string_view name);
std::string_view KeyName(Key key);

}  // namespace quillora
