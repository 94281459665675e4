#pragma once

#include <string>

#include "platform/core/element.hpp"

namespace quillora::kit {

// Small helpers for building scene trees: each returns the new child for further set-up.

// A child stretched over the whole parent.
Element& Fill(Element& parent, std::string name);
// A child of a fixed size anchored at `anchor` (0..1 in each axis) of the parent, whose pivot is
// the same point of itself, moved by `offset`.
Element& Place(Element& parent, std::string name, Vec2 anchor, Vec2 size, Vec2 offset = {});
// A child stretched across the parent's width, `height` tall, its top `top` units below the parent's top.
Element& TopBand(Element& parent, std::string name, float top, float height);
// A child stretched across the parent's width, `height` tall, its bottom `bottom` units above the parent's
// bottom.
Element& BottomBand(Element& parent, std::string name, float bottom, float height);
// A label filling its element.
Label& Text(Element& element, std::string text, float fontSize, Color color,
            TextAlign align = TextAlign::Left);

}  // namespace quillora::kit
