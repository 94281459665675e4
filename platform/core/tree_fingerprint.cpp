#include "platform/core/tree_fingerprint.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/element.hpp"

namespace quillora {

namespace {

// Values are folded in as 64-bit words, one multiply each (floats two to a word), and stirred
// once at the end (the finaliser of splitmix64); texts go in as the standard library's hash of
// them. Cheap enough to run every frame.
class Digest {
public:
    void Word(std::uint64_t w) { value_ = (value_ ^ w) * 0x9e3779b97f4a7c15ull + 0x632be59bd9b4e019ull; }
    static std::uint32_t Bits(float v) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        return bits;
    }
    void Add(float v) { Word(Bits(v)); }
    void Add(bool v) { Word(v ? 1 : 2); }
    void Add(std::size_t v) { Word(v); }
    void Add(const void* p) { Word(reinterpret_cast<std::uintptr_t>(p)); }
    template <class E>
    requires std::is_enum_v<E>
    void Add(E v) { Word(static_cast<std::uint64_t>(v)); }
    void Add(Vec2 v) { Word(static_cast<std::uint64_t>(Bits(v.x)) << 32 | Bits(v.y)); }
    void Add(Vec3 v) {
        Add(v.x);
        Add(v.y);
        Add(v.z);
    }
    void Add(Color c) {
        Word(static_cast<std::uint64_t>(c.r) | static_cast<std::uint64_t>(c.g) << 8 |
             static_cast<std::uint64_t>(c.b) << 16 | static_cast<std::uint64_t>(c.a) << 24);
    }
    void Add(std::string_view text) {
        Word(text.size());
        Word(std::hash<std::string_view>{}(text));
    }
    std::uint64_t Value() const {
        std::uint64_t z = value_;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }

private:
    std::uint64_t value_ = 0x243f6a8885a308d3ull;
};

// The element's rectangle on screen when it is drawn upright (no rotation anywhere above it).
bool UprightRect(const Element& e, Rect& out) {
    const Affine2D m = e.LocalToScreen();
    const Vec2 size = e.Size();
    const Vec2 a = m.Apply({0, 0}), b = m.Apply({size.x, 0}), c = m.Apply({0, size.y});
    constexpr float Tolerance = 1e-3f;
    if (std::fabs(a.y - b.y) > Tolerance || std::fabs(a.x - c.x) > Tolerance) return false;
    out = e.ScreenRect();
    return true;
}

bool Contains(const Rect& outer, const Rect& inner) {
    return outer.x <= inner.x && outer.y <= inner.y && outer.x + outer.w >= inner.x + inner.w &&
           outer.y + outer.h >= inner.y + inner.h;
}

// A shown child that paints its whole rectangle opaquely: a plain, square-cornered fill.
bool PaintsItsRectangle(const Element& e) {
    const Image* image = e.Shown() ? e.GetImage() : nullptr;
    return image != nullptr && image->picture.empty() && image->color.a == 255 && image->cornerRadius <= 0;
}

// Children of `e` that lie wholly under an opaque later sibling: nothing of them is seen, so
// what changes in them asks for no redraw (the frame that uncovers them redraws anyway, since
// the cover's shown flag or place changes).
std::vector<bool> CoveredChildren(Element& e) {
    std::vector<bool> covered;
    std::vector<std::pair<std::size_t, Rect>> covers;
    for (std::size_t i = 0; i < e.ChildCount(); ++i) {
        Rect r;
        if (PaintsItsRectangle(e.Child(i)) && UprightRect(e.Child(i), r)) covers.emplace_back(i, r);
    }
    if (covers.empty()) return covered;
    covered.assign(e.ChildCount(), false);
    Rect clip;
    const bool clips = e.ClipsChildren() && UprightRect(e, clip);
    for (std::size_t i = 0; i < e.ChildCount(); ++i) {
        Element& child = e.Child(i);
        if (!child.Shown() || covers.back().first <= i) continue;
        Rect seen;
        if (!UprightRect(child, seen)) continue;
        if (clips) {
            const float left = std::max(seen.x, clip.x), bottom = std::max(seen.y, clip.y);
            const float right = std::min(seen.x + seen.w, clip.x + clip.w);
            const float top = std::min(seen.y + seen.h, clip.y + clip.h);
            seen = {left, bottom, std::max(0.0f, right - left), std::max(0.0f, top - bottom)};
        }
        for (const auto& [index, rect] : covers) {
            if (index > i && Contains(rect, seen)) {
                covered[i] = true;
                break;
            }
        }
    }
    return covered;
}

void AddElement(Digest& d, Element& e) {
    d.Add(e.Shown());
    if (!e.Shown()) return;
    d.Add(e.AnchorMin());
    d.Add(e.AnchorMax());
    d.Add(e.Pivot());
    d.Add(e.AnchoredPosition());
    d.Add(e.SizeDelta());
    d.Add(e.LocalScale());
    d.Add(e.Rotation());
    d.Add(e.ClipsChildren());
    // One tag per widget, so that adding or removing one changes the digest too.
    if (const Image* image = e.GetImage()) {
        d.Word('I');
        d.Add(std::string_view(image->picture));
        d.Add(image->color);
        d.Add(image->cornerRadius);
    }
    if (const Label* label = e.GetLabel()) {
        d.Word('L');
        d.Add(std::string_view(label->text));
        d.Add(label->color);
        d.Add(label->fontSize);
        d.Add(label->bold);
        d.Add(label->align);
        d.Add(label->valign);
        d.Add(label->wrap);
        d.Add(label->lineSpacing);
    }
    if (const RawImage* raw = e.GetRawImage()) {
        d.Word('R');
        d.Add(raw->texture.get());
        if (raw->texture) d.Add(raw->texture->version);  // a video's next frame in the same texture
        d.Add(raw->color);
    }
    if (ScrollBar* bar = e.GetScrollBar()) {
        d.Word('S');
        d.Add(bar->Value());
        d.Add(bar->trackColor);
        d.Add(bar->fillColor);
    }
    d.Add(e.ChildCount());
    const std::vector<bool> covered = CoveredChildren(e);
    for (std::size_t i = 0; i < e.ChildCount(); ++i) {
        if (!covered.empty() && covered[i]) {
            d.Word('C');
            continue;
        }
        AddElement(d, e.Child(i));
    }
}

}  // namespace

std::uint64_t DrawnFingerprint(Element& root) {
    Digest d;
    AddElement(d, root);
    return d.Value();
}

}  // namespace quillora
