#pragma once

// The one button family of every screen. Each screen picks the member that fits and its
// colours from the style; sizes that are not the style's own are the screen's layout.

#include <string>

#include "platform/core/element.hpp"
#include "ui/style.hpp"

namespace quillora::ui {

// What a text button looks like: its fill, its caption's colour, its corners.
struct ButtonLook {
    Color fill = style::BrandDeep;
    Color text = style::White;
    float cornerRadius = style::ButtonCorner;
    float fontSize = style::BodyFont;
};

// A filled, rounded button with a bold caption across it (menus, hints, the tour, the lesson's
// choices), one touch target high. The caller places it (or a stack does).
Element& TextButton(Element& parent, std::string name, std::string caption, const ButtonLook& look = {});

// A button whose own picture is its icon, so a component may switch the picture (play and
// pause, record and stop), anchored at `anchor` of the parent like kit::Place.
Element& PictureButton(Element& parent, std::string name, const char* picture, Vec2 anchor, Vec2 size,
                       Vec2 offset = {}, Color tint = style::White);

// A button that is a disc of `fill` with a white icon in it, taking taps over a larger
// `touch` area around it (the openers under the title bar, a card's close control).
struct DiscLook {
    Vec2 touch{style::TouchTarget, style::TouchTarget};
    float disc = 64;
    float icon = 44;
    Color fill = style::BrandDeep;
};
Element& DiscButton(Element& parent, std::string name, const char* icon, Vec2 anchor, Vec2 offset,
                    const DiscLook& look = {});
// The same with a short bold caption in the disc instead of an icon (a toggle such as 中): the
// disc is the button's child "Disc", the caption the disc's child "Caption".
Element& CaptionDiscButton(Element& parent, std::string name, std::string caption, Vec2 anchor, Vec2 offset,
                           const DiscLook& look = {}, Color text = style::White);

// A filled button with an icon and a bold caption side by side (a pill, the halves of a bottom
// bar). Where each sits in the button is the screen's layout, given as for kit::Place.
struct Spot {
    Vec2 anchor{0.5f, 0.5f};
    Vec2 size{};
    Vec2 offset{};
};
struct IconCaptionLook {
    Color fill = style::Surface;
    float cornerRadius = 0;
    Color iconTint = style::White;
    Spot icon;
    Spot caption;
    float fontSize = style::BodyFont;
    Color text = style::Ink;
    TextAlign align = TextAlign::Left;
};
// The icon is the button's child 0, named `iconName` (a component may switch its picture); the
// caption is child 1, "Caption".
Element& IconCaptionButton(Element& parent, std::string name, const Spot& place, const char* icon,
                           std::string iconName, std::string caption, const IconCaptionLook& look);

// A caption under a control: centred, `gap` units below it.
Element& CaptionUnder(Element& control, std::string caption, Vec2 size, float gap,
                      float fontSize = style::SmallFont, Color color = style::InkSoft);

}  // namespace quillora::ui
