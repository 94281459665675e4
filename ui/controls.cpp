/*
 * Assembles buttons and captions from kit's placement helpers, an image for the fill or icon, and
 * a label for the text. The builders add a named child to the parent, dress it from the look and
 * return it, so the caller can go on to place it or bind its tap. The two disc buttons share
 * DiscOf, which makes the touch area and the disc and leaves the content to them.
 */
#include "ui/controls.hpp"

#include "ui/kit.hpp"

namespace quillora::ui {

Element& TextButton(Element& parent, std::string name, std::string caption, const ButtonLook& look) {
    Element& b = parent.AddChild(std::move(name));
    // Only the height is settled here; the width of 0 and the anchors are for the caller or a
    // stack to set.
    b.SetSizeDelta({0, style::TouchTarget});
    b.AddImage("", look.fill).cornerRadius = look.cornerRadius;
    kit::Text(kit::Fill(b, "Caption"), std::move(caption), look.fontSize, look.text, TextAlign::Center).bold =
        true;
    return b;
}

// The image sits on the button itself, with no child, so switching its picture switches the icon.
Element& PictureButton(Element& parent, std::string name, const char* picture, Vec2 anchor, Vec2 size,
                       Vec2 offset, Color tint) {
    Element& b = kit::Place(parent, std::move(name), anchor, size, offset);
    b.AddImage(picture, tint);
    return b;
}

namespace {

// The touch area and its disc; the disc's content is the caller's.
Element& DiscOf(Element& button, const DiscLook& look) {
    // The button has no image of its own, so it is made a tap target explicitly; the disc covers
    // only part of it.
    button.SetRaycastTarget(true);
    Element& disc = kit::Place(button, "Disc", {0.5f, 0.5f}, {look.disc, look.disc});
    // Half the side turns the square into a circle: 64 wide gives a radius of 32.
    disc.AddImage("", look.fill).cornerRadius = look.disc / 2;
    return disc;
}

}  // namespace

Element& DiscButton(Element& parent, std::string name, const char* icon, Vec2 anchor, Vec2 offset,
                    const DiscLook& look) {
    Element& button = kit::Place(parent, std::move(name), anchor, look.touch, offset);
    kit::Place(DiscOf(button, look), "Icon", {0.5f, 0.5f}, {look.icon, look.icon})
        .AddImage(icon, style::White);
    return button;
}

Element& CaptionDiscButton(Element& parent, std::string name, std::string caption, Vec2 anchor, Vec2 offset,
                           const DiscLook& look, Color text) {
    Element& button = kit::Place(parent, std::move(name), anchor, look.touch, offset);
    // With no icon to size, look.icon serves as the caption's font size.
    kit::Text(kit::Fill(DiscOf(button, look), "Caption"), std::move(caption), look.icon, text,
              TextAlign::Center)
        .bold = true;
    return button;
}

Element& IconCaptionButton(Element& parent, std::string name, const Spot& place, const char* icon,
                           std::string iconName, std::string caption, const IconCaptionLook& look) {
    Element& button = kit::Place(parent, std::move(name), place.anchor, place.size, place.offset);
    button.AddImage("", look.fill).cornerRadius = look.cornerRadius;
    // The icon must be added before the caption: child order is what callers index by.
    kit::Place(button, std::move(iconName), look.icon.anchor, look.icon.size, look.icon.offset)
        .AddImage(icon, look.iconTint);
    Element& label =
        kit::Place(button, "Caption", look.caption.anchor, look.caption.size, look.caption.offset);
    kit::Text(label, std::move(caption), look.fontSize, look.text, look.align).bold = true;
    return button;
}

// Returns the caption and not the control, unlike the button builders.
Element& CaptionUnder(Element& control, std::string caption, Vec2 size, float gap, float fontSize,
                      Color color) {
    Element& label = kit::Place(control, "Caption", {0.5f, 0}, size, {0, -gap});
    // Place set the pivot to the caption's bottom edge. Moved to the top edge, -gap becomes the
    // space between control and caption; left at the bottom, the caption would reach up over the
    // control.
    label.SetPivot({0.5f, 1});
    kit::Text(label, std::move(caption), fontSize, color, TextAlign::Center);
    return label;
}

}  // namespace quillora::ui
