#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quillora {

// The keys a scene can bind to its controls (Element::BindKey). A pressed key taps the topmost
// shown control bound to it, as a finger on that control would.
// Minus and Equals are the keys of "-" and "=" (the slower and faster steps of a speed); Left and
// Right the arrows that turn pages.
enum class Key : std::uint8_t { Up, Down, Space, Enter, R, Escape, Minus, Equals, Left, Right };
inline constexpr int KeyCount = 10;

// "up", "down", "space", "enter", "r", "escape", "minus", "equals", "left", "right" (the control
// channel's names).
std::optional<Key> KeyNamed(std::string_view name);
std::string_view KeyName(Key key);

}  // namespace quillora
