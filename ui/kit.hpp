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

// A card of the surface colour with rounded corners across the parent, 32 units in from each
// side, its top `top` units below the parent's top (a hint, a question, a step of the tour).
// Its lines stack down it, `spacing` apart with `padding` above and below them, and make it as
// tall as they are.
Element& Card(Element& parent, std::string name, float top, float padding, float spacing);
// A line of a card: a child as tall as its text.
Label& CardLine(Element& card, std::string name, std::string text, float fontSize, Color color);

}  // namespace quillora::kit
