/*
 * Turns a few layout intentions into anchors, pivot, size delta and position on a new child. Where
 * the two anchors differ on an axis, the size delta is added to the parent's extent; where they
 * are equal, it is the size itself. Y grows upwards, so distances down from the top are negative.
 * Card builds on TopBand, and CardLine adds the lines that give a card its height.
 */
#include "ui/kit.hpp"

#include "ui/style.hpp"

namespace quillora::kit {

Element& Fill(Element& parent, std::string name) {
    Element& e = parent.AddChild(std::move(name));
    e.SetAnchors({0, 0}, {1, 1});
    e.SetPivot({0.5f, 0.5f});
    e.SetSizeDelta({0, 0});
    e.SetAnchoredPosition({0, 0});
    return e;
}

Element& Place(Element& parent, std::string name, Vec2 anchor, Vec2 size, Vec2 offset) {
    Element& e = parent.AddChild(std::move(name));
    e.SetAnchors(anchor, anchor);
    // With the pivot at the anchor, the offset runs between matching edges: anchor x 1 with offset
    // -30 leaves the child's right edge 30 inside the parent's.
    e.SetPivot(anchor);
    e.SetSizeDelta(size);
    e.SetAnchoredPosition(offset);
    return e;
}

Element& TopBand(Element& parent, std::string name, float top, float height) {
    Element& e = parent.AddChild(std::move(name));
    e.SetAnchors({0, 1}, {1, 1});
    e.SetPivot({0.5f, 1});
    e.SetSizeDelta({0, height});
    e.SetAnchoredPosition({0, -top});
    return e;
}

Element& BottomBand(Element& parent, std::string name, float bottom, float height) {
    Element& e = parent.AddChild(std::move(name));
    e.SetAnchors({0, 0}, {1, 0});
    e.SetPivot({0.5f, 0});
    e.SetSizeDelta({0, height});
    e.SetAnchoredPosition({0, bottom});
    return e;
}

// Adds the label to the element given, not to a new child, and returns it so that callers can set
// more, such as bold.
Label& Text(Element& element, std::string text, float fontSize, Color color, TextAlign align) {
    Label& l = element.AddLabel(std::move(text), fontSize, color);
    l.align = align;
    return l;
}

Element& Card(Element& parent, std::string name, float top, float padding, float spacing) {
    Element& card = TopBand(parent, std::move(name), top, 0);
    // Replaces the band's size: 64 less than the parent's width, shared equally by the centred
    // pivot. The height stays 0 for the stack to work out.
    card.SetSizeDelta({-64, 0});
    card.AddImage("", style::Surface).cornerRadius = 28;
    card.AddVerticalStack() = {.spacing = spacing,
                               .paddingTop = padding,
                               .paddingBottom = padding,
                               .paddingLeft = 36,
                               .paddingRight = 36};
    return card;
}

Label& CardLine(Element& card, std::string name, std::string text, float fontSize, Color color) {
    Label& label = card.AddChild(std::move(name)).AddLabel(std::move(text), fontSize, color);
    // The stack needs each line's real height, so the label takes it from its text.
    label.autoHeight = true;
    return label;
}

}  // namespace quillora::kit
