#include "platform/core/tree_fingerprint.hpp"

#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <type_traits>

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
    for (std::size_t i = 0; i < e.ChildCount(); ++i) AddElement(d, e.Child(i));
}

}  // namespace

std::uint64_t DrawnFingerprint(Element& root) {
    Digest d;
    AddElement(d, root);
    return d.Value();
}

}  // namespace quillora
