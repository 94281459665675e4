/*
 * Draws the engine's element tree into a surface in memory through SDL's software renderer. A
 * frame makes sure the surface has the wanted size, fits the layout into it, walks the tree from
 * parent to child, puts the immediate-mode controls on top, and then lets go of textures and faces
 * that have gone unused. Positions stay in layout units with y up until a PixelFrame turns them
 * into a pixel Placement. Pictures, text lines and raw images are kept as textures between frames,
 * stamped with the frame that last used them. These textures belong to the current SDL renderer,
 * so a change of output size throws them away, while the wrapped text survives because it depends
 * on layout sizes alone.
 */
#include "platform/render/renderer.hpp"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "platform/core/engine.hpp"
#include "platform/render/font_library.hpp"
#include "platform/render/picture_loader.hpp"
#include "platform/render/sdl_handles.hpp"
#include "platform/render/text_layout.hpp"

namespace quillora {

namespace {

constexpr double Degrees = 180.0 / 3.14159265358979323846;
// Textures not drawn for this many frames are let go (about three seconds at 30 fps).
constexpr std::int64_t KeepUnusedFrames = 90;

// An entry with a null texture and zero size records an attempt that failed; drawing code checks
// for it before using the size.
struct CachedTexture {
    sdl::Texture texture;
    int width = 0;
    int height = 0;
    std::int64_t lastUsed = 0;
};

// The weak pointer lets the cache notice that the source is gone without keeping its pixels alive.
// The version tells whether the pixels were rewritten in the same object.
struct CachedRaw {
    std::weak_ptr<const Texture> source;
    std::uint64_t version = 0;
    CachedTexture texture;
};

// Where a local rectangle of an element lands in pixels: a centre, a size, a clockwise angle
// and a flip, which is what SDL_RenderCopyEx takes.
struct Placement {
    // The rectangle before rotation: SDL turns it about its own centre, so it is placed around the
    // centre of the rotated element.
    SDL_FRect dst{};
    double angle = 0;
    SDL_RendererFlip flip = SDL_FLIP_NONE;
    bool axisAligned = true;
    SDL_Rect bounds{};  // bounding box in whole pixels
};

// The element's local layout space (y up, origin bottom-left) mapped to output pixels.
struct PixelFrame {
    // The three vectors are a full affine map, so rotation, scale and mirroring are all carried
    // here. An upright element at 2 pixels per unit has ux (2, 0) and uy (0, -2).
    SDL_FPoint origin;
    SDL_FPoint ux;  // one local unit along x, in pixels
    SDL_FPoint uy;  // one local unit along y (up), in pixels

    SDL_FPoint At(float x, float y) const {
        return {origin.x + ux.x * x + uy.x * y, origin.y + ux.y * x + uy.y * y};
    }
    float UnitsToPixelsY() const { return std::hypot(uy.x, uy.y); }
    float UnitsToPixelsX() const { return std::hypot(ux.x, ux.y); }

    // Works from one corner and two edge vectors. With origin (100, 500), ux (2, 0) and uy (0,
    // -2), Place(10, 20, 30, 40) starts at (120, 460) with edges (60, 0) and (0, -80); the centre
    // is (150, 420) and dst becomes (120, 380, 60, 80).
    Placement Place(float x, float y, float w, float h) const {
        Placement p;
        const SDL_FPoint p00 = At(x, y);
        const SDL_FPoint ex{ux.x * w, ux.y * w};
        const SDL_FPoint ey{uy.x * h, uy.y * h};
        const float width = std::hypot(ex.x, ex.y);
        const float height = std::hypot(ey.x, ey.y);
        const SDL_FPoint centre{p00.x + (ex.x + ey.x) / 2, p00.y + (ex.y + ey.y) / 2};
        p.dst = {centre.x - width / 2, centre.y - height / 2, width, height};
        p.angle = std::atan2(ex.y, ex.x) * Degrees;
        // Layout y goes up and pixel y down: an unmirrored element has a negative cross product.
        const float cross = ex.x * ey.y - ex.y * ey.x;
        // The angle follows the x edge alone, so mirroring has to be expressed as a vertical flip.
        // An element mirrored left to right has edges (-60, 0) and (0, -80): the angle is 180 and
        // the cross product 4800, and a half turn with a vertical flip is that mirror image.
        p.flip = cross > 0 ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE;
        // Rounding noise in the transform would otherwise keep an upright element off the plain
        // copy path and out of Snap.
        if (std::fabs(p.angle) < 0.01) p.angle = 0;
        p.axisAligned = p.angle == 0 && p.flip == SDL_FLIP_NONE;
        const Vec2 corners[4] = {{p00.x, p00.y},
                                 {p00.x + ex.x, p00.y + ex.y},
                                 {p00.x + ey.x, p00.y + ey.y},
                                 {p00.x + ex.x + ey.x, p00.y + ex.y + ey.y}};
        const Rect b = BoundsOf(corners);
        // Rounded outwards so that no partly covered pixel is lost. A box from 10.4 to 30.6
        // becomes 10 to 31, 21 pixels wide.
        p.bounds = {static_cast<int>(std::floor(b.x)), static_cast<int>(std::floor(b.y)),
                    static_cast<int>(std::ceil(b.x + b.w) - std::floor(b.x)),
                    static_cast<int>(std::ceil(b.y + b.h) - std::floor(b.y))};
        return p;
    }
};

bool Intersects(const SDL_Rect& a, const SDL_Rect& b) {
    SDL_Rect out;
    return SDL_IntersectRect(&a, &b, &out) == SDL_TRUE;
}

// At least one pixel, because the result is used as the size of a surface to be made.
int ToPixels(float v) { return std::max(1, static_cast<int>(std::lround(v))); }

// The layout fitted into an output of width × height pixels, centred.
struct View {
    float scale;
    float offsetX;
    float offsetY;
};

// The tighter direction sets the scale, and the other gets equal margins on both sides. An output
// wider in shape than the layout is limited by its height and has bars at left and right.
View FitLayout(float layoutWidth, int width, int height) {
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const float scale = std::min(w / layoutWidth, h / Engine::LayoutHeight);
    return {scale, (w - layoutWidth * scale) / 2, (h - Engine::LayoutHeight * scale) / 2};
}

}  // namespace

struct Renderer::Impl {
    // Fonts outlive every texture and the SDL renderer.
    std::shared_ptr<FontLibrary> fonts = FontLibrary::Shared();
    // Held by reference, so the engine has to outlive the renderer.
    Engine& engine;
    PictureLoader pictures;
    // Zero means that the engine's screen size is used for that side.
    int requestedWidth = 0;
    int requestedHeight = 0;
    sdl::Surface target;
    sdl::Renderer sdlRenderer;
    std::int64_t frame = 0;

    // layout → pixels
    float scale = 1;
    float offsetX = 0;
    float offsetY = 0;
    SDL_Rect viewport{};

    std::unordered_map<std::string, CachedTexture> pictureTextures;
    std::unordered_map<std::string, CachedTexture> lineTextures;
    std::unordered_map<const Texture*, CachedRaw> rawTextures;
    std::unordered_map<std::string, std::vector<std::string>> wrapped;
    sdl::Texture white;
    std::string lastProblem;

    Impl(Engine& e, std::filesystem::path assetsDir) : engine(e), pictures(std::move(assetsDir)) {}

    ~Impl() {
        // Textures belong to the SDL renderer: they go first.
        pictureTextures.clear();
        lineTextures.clear();
        rawTextures.clear();
        white.reset();
        // The software renderer draws into the target surface, so it has to go before the surface
        // does.
        sdlRenderer.reset();
        target.reset();
    }

    // A message equal to the last one is dropped, so one lasting problem does not fill the log at
    // every frame. The last text also serves SaveScreenshot as the reason for a missing target.
    void Problem(const std::string& text) {
        if (text == lastProblem) return;
        lastProblem = text;
        engine.Log().Write("renderer: " + text);
    }

    // Keeps the target while its size is unchanged. Otherwise the textures go first, then the
    // renderer that owns them, and last the surface it draws into. A false result means that this
    // frame cannot be drawn.
    bool EnsureTarget() {
        const int w = requestedWidth > 0 ? requestedWidth : engine.ScreenWidth();
        const int h = requestedHeight > 0 ? requestedHeight : engine.ScreenHeight();
        if (target && target->w == w && target->h == h && sdlRenderer) return true;
        pictureTextures.clear();
        lineTextures.clear();
        rawTextures.clear();
        white.reset();
        sdlRenderer.reset();
        target.reset(
            SDL_CreateRGBSurfaceWithFormat(0, std::max(1, w), std::max(1, h), 32, SDL_PIXELFORMAT_ARGB8888));
        if (!target) {
            Problem(std::string("cannot make a surface: ") + SDL_GetError());
            return false;
        }
        sdlRenderer.reset(SDL_CreateSoftwareRenderer(target.get()));
        if (!sdlRenderer) {
            Problem(std::string("cannot make the software renderer: ") + SDL_GetError());
            return false;
        }
        // One white pixel, stretched and tinted by Copy, stands in for filled rectangles that are
        // rotated or flipped.
        sdl::Surface pixel(SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_ARGB8888));
        if (pixel) {
            SDL_FillRect(pixel.get(), nullptr, 0xFFFFFFFFu);
            white.reset(SDL_CreateTextureFromSurface(sdlRenderer.get(), pixel.get()));
            if (white) SDL_SetTextureBlendMode(white.get(), SDL_BLENDMODE_BLEND);
        }
        return true;
    }

    void ComputeView() {
        const float layoutWidth = engine.LayoutWidth();
        const View v = FitLayout(layoutWidth, target->w, target->h);
        scale = v.scale;
        offsetX = v.offsetX;
        offsetY = v.offsetY;
        // The layout area in whole pixels, used as the outermost clip of the tree.
        viewport = {static_cast<int>(std::lround(offsetX)), static_cast<int>(std::lround(offsetY)),
                    static_cast<int>(std::lround(layoutWidth * scale)),
                    static_cast<int>(std::lround(Engine::LayoutHeight * scale))};
    }

    // Maps three points of the element, its origin and one unit along x and y, and keeps the
    // differences as axis vectors. That is enough because the transform is affine. Screen y is
    // turned over here, so a greater layout y gives a smaller pixel y.
    PixelFrame FrameOf(const Element& element) const {
        const Affine2D m = element.LocalToScreen();
        auto toPixel = [this](Vec2 p) {
            return SDL_FPoint{offsetX + p.x * scale, offsetY + (Engine::LayoutHeight - p.y) * scale};
        };
        const SDL_FPoint o = toPixel(m.Apply({0, 0}));
        const SDL_FPoint x = toPixel(m.Apply({1, 0}));
        const SDL_FPoint y = toPixel(m.Apply({0, 1}));
        return {o, {x.x - o.x, x.y - o.y}, {y.x - o.x, y.y - o.y}};
    }

    // The order matters: the view depends on the target's size, drawing depends on the view, and
    // eviction comes after drawing so that what was just used carries the current frame number. A
    // frame without a target is not counted.
    void Render() {
        if (!EnsureTarget()) return;
        ++frame;
        ComputeView();
        SDL_Renderer* r = sdlRenderer.get();
        SDL_RenderSetClipRect(r, nullptr);
        SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
        // Opaque black also fills the margins beside the layout, which nothing below draws into
        // because of the viewport clip.
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
        SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
        SDL_RenderSetClipRect(r, &viewport);
        DrawElement(engine.Root(), viewport);
        DrawImmediateControls();
        // SDL may hold drawing commands back in a batch. Flushing puts them into the surface,
        // which Surface, PixelAt and SaveScreenshot read directly.
        SDL_RenderFlush(r);
        Evict();
        // Closes faces not asked for lately. Face pointers taken while drawing must not be used
        // after this call.
        fonts->EndFrame();
    }

    // An entry last used in frame 10 stays through frame 100 and is erased in frame 101, when the
    // difference of 91 exceeds the limit. The branch on the type is needed because a raw image
    // keeps its stamp one level deeper.
    template <class Map>
    void EvictFrom(Map& map) {
        for (auto it = map.begin(); it != map.end();) {
            const std::int64_t used = [&] {
                if constexpr (std::is_same_v<typename Map::mapped_type, CachedRaw>) {
                    return it->second.texture.lastUsed;
                } else {
                    return it->second.lastUsed;
                }
            }();
            it = frame - used > KeepUnusedFrames ? map.erase(it) : std::next(it);
        }
    }

    void Evict() {
        EvictFrom(pictureTextures);
        EvictFrom(lineTextures);
        EvictFrom(rawTextures);
        // Wrapped lines carry no frame stamp, so the whole map is emptied when it grows too large.
        // This is the place for it: the references handed out by Lines are no longer in use once
        // drawing is done.
        if (wrapped.size() > 2048) wrapped.clear();
    }

    // The immediate-mode controls, over everything: dark boxes with their captions, laid out in
    // screen pixels from the top-left corner.
    void DrawImmediateControls() {
        // Controls are given in the engine's screen pixels, which may differ from the output's.
        // Going through layout units makes them scale with the rest of the picture.
        const float unitsPerPixel = Engine::LayoutHeight / static_cast<float>(engine.ScreenHeight());
        for (const auto& control : engine.Gui().Controls()) {
            const Vec2 size{control.pixels.w * unitsPerPixel, control.pixels.h * unitsPerPixel};
            const float left = control.pixels.x * unitsPerPixel;
            // Turns a top-left position into a bottom edge with y up. At 2 units per pixel, a
            // control at y 10 with height 30 has its bottom 80 units below the layout's top.
            const float bottom = Engine::LayoutHeight - (control.pixels.y + control.pixels.h) * unitsPerPixel;
            const PixelFrame f{{offsetX + left * scale, offsetY + (Engine::LayoutHeight - bottom) * scale},
                               {scale, 0},
                               {0, -scale}};
            const Image box{"", Color{34, 32, 44, 225}, 10};
            // Two units are left free on each side, so controls that touch still show a gap. The
            // empty picture name makes DrawImage fill a rounded box.
            DrawImage(box, f, size, f.Place(2, 2, size.x - 4, size.y - 4));
            Label caption;
            caption.text = control.caption;
            caption.color = Color{255, 255, 255, 255};
            caption.fontSize = 26;
            caption.align = TextAlign::Center;
            caption.wrap = false;
            DrawLabel(caption, f, size);
        }
    }

    // Draws the element and then its children in order, so children cover their parent and later
    // siblings cover earlier ones. An element that is not shown hides its whole subtree. The clip
    // passed in must be the one currently set on the SDL renderer.
    void DrawElement(const Element& element, const SDL_Rect& clip) {
        if (!element.Shown()) return;
        const PixelFrame f = FrameOf(element);
        const Vec2 size = element.Size();
        const Placement whole = f.Place(0, 0, size.x, size.y);
        DrawVisuals(element, f, size, whole, clip);
        if (element.ChildCount() == 0) return;
        if (element.ClipsChildren()) {
            SDL_Rect inner;
            // The clip is the upright bounding box, so a rotated element clips its children to
            // that box and not to its slanted edges. With nothing left of the clip, the subtree is
            // skipped.
            if (SDL_IntersectRect(&clip, &whole.bounds, &inner) != SDL_TRUE) return;
            SDL_RenderSetClipRect(sdlRenderer.get(), &inner);
            for (std::size_t i = 0; i < element.ChildCount(); ++i) DrawElement(element.Child(i), inner);
            // Puts the caller's clip back, otherwise the siblings drawn next would be cut to this
            // element.
            SDL_RenderSetClipRect(sdlRenderer.get(), &clip);
        } else {
            // Children that are not clipped may lie outside their parent, so they are visited even
            // when the parent itself is off screen.
            for (std::size_t i = 0; i < element.ChildCount(); ++i) DrawElement(element.Child(i), clip);
        }
    }

    void DrawVisuals(const Element& element, const PixelFrame& f, Vec2 size, const Placement& whole,
                     const SDL_Rect& clip) {
        const bool onScreen = Intersects(whole.bounds, clip);
        if (onScreen) {
            if (const Image* image = element.GetImage()) DrawImage(*image, f, size, whole);
            if (const RawImage* raw = element.GetRawImage()) DrawRawImage(*raw, f, size, whole);
            if (const ScrollBar* bar = element.GetScrollBar()) DrawScrollBar(*bar, f, size);
        }
        if (const Label* label = element.GetLabel()) {
            // Text may run past its element; only a label far off the clip is skipped.
            SDL_Rect grown = whole.bounds;
            // One line height in pixels, plus one. Size 26 at spacing 1.2 and 2 pixels per unit
            // gives 62.4, so the box grows by 63 on each side.
            const int margin =
                static_cast<int>(label->fontSize * label->lineSpacing * f.UnitsToPixelsY()) + 1;
            grown = {grown.x - margin, grown.y - margin, grown.w + 2 * margin, grown.h + 2 * margin};
            if (Intersects(grown, clip)) DrawLabel(*label, f, size);
        }
    }

    // The tint is stored on the texture itself, and cached textures are shared between elements,
    // so it is set again before each copy. Placements thinner than a quarter of a pixel are
    // dropped.
    void Copy(SDL_Texture* texture, const Placement& p, Color tint) {
        if (texture == nullptr || tint.a == 0 || p.dst.w < 0.25f || p.dst.h < 0.25f) return;
        SDL_SetTextureColorMod(texture, tint.r, tint.g, tint.b);
        SDL_SetTextureAlphaMod(texture, tint.a);
        if (p.axisAligned) {
            SDL_RenderCopyF(sdlRenderer.get(), texture, nullptr, &p.dst);
        } else {
            SDL_RenderCopyExF(sdlRenderer.get(), texture, nullptr, &p.dst, p.angle, nullptr, p.flip);
        }
    }

    // Textures made at exactly their shown size are put on whole pixels, so they are copied
    // one to one instead of being resampled into a blur.
    static Placement Snap(Placement p, int textureWidth, int textureHeight) {
        if (!p.axisAligned) return p;
        const float cx = p.dst.x + p.dst.w / 2, cy = p.dst.y + p.dst.h / 2;
        // A difference above one pixel means that the texture is really being scaled, so the
        // placement is left alone. Within it, the centre is kept: x 10.2 and width 100.4 with a
        // texture 100 wide has its centre at 60.4 and lands on x 10.
        if (std::fabs(p.dst.w - static_cast<float>(textureWidth)) > 1.0f ||
            std::fabs(p.dst.h - static_cast<float>(textureHeight)) > 1.0f) {
            return p;
        }
        p.dst = {std::round(cx - static_cast<float>(textureWidth) / 2),
                 std::round(cy - static_cast<float>(textureHeight) / 2), static_cast<float>(textureWidth),
                 static_cast<float>(textureHeight)};
        return p;
    }

    // Takes over the surface, uploads it and returns a pointer into the map. The pointer survives
    // later insertions, but not the erasing of its entry or the clearing of the map.
    CachedTexture* Remember(std::unordered_map<std::string, CachedTexture>& map, const std::string& key,
                            sdl::Surface surface) {
        CachedTexture entry;
        entry.lastUsed = frame;
        if (surface) {
            entry.texture.reset(SDL_CreateTextureFromSurface(sdlRenderer.get(), surface.get()));
            if (entry.texture) {
                SDL_SetTextureBlendMode(entry.texture.get(), SDL_BLENDMODE_BLEND);
                SDL_SetTextureScaleMode(entry.texture.get(), SDL_ScaleModeLinear);
                entry.width = surface->w;
                entry.height = surface->h;
            }
        }
        // A picture that failed is remembered as empty, so it is not retried every frame.
        auto [it, inserted] = map.insert_or_assign(key, std::move(entry));
        (void)inserted;
        return &it->second;
    }

    CachedTexture* Lookup(std::unordered_map<std::string, CachedTexture>& map, const std::string& key) {
        auto it = map.find(key);
        if (it == map.end()) return nullptr;
        // The stamp keeps an entry alive while it is drawn. It does so for failed entries too, so
        // a picture missing in each frame is not loaded again until it goes unused or the target
        // is rebuilt.
        it->second.lastUsed = frame;
        return &it->second;
    }

    // SDL's rectangle fill cannot rotate, so only upright rectangles use it; the others are drawn
    // with the white pixel texture.
    void FillRectangle(const Placement& p, Color c) {
        if (c.a == 0) return;
        if (p.axisAligned) {
            SDL_SetRenderDrawColor(sdlRenderer.get(), c.r, c.g, c.b, c.a);
            SDL_RenderFillRectF(sdlRenderer.get(), &p.dst);
        } else {
            Copy(white.get(), p, c);
        }
    }

    void FillRounded(const Placement& p, float radiusPixels, Color c) {
        if (c.a == 0) return;
        if (radiusPixels < 0.5f) {
            FillRectangle(p, c);
            return;
        }
        const int w = ToPixels(p.dst.w), h = ToPixels(p.dst.h);
        // The radius stops at half the shorter side: 60 on a box of 120 by 40 pixels becomes 20,
        // which rounds the ends fully.
        const int r = std::min(static_cast<int>(std::lround(radiusPixels)), std::min(w, h) / 2);
        // Size and radius make the key, but not the colour: the shape is white and tinted when
        // copied, so boxes of different colours share one texture.
        const std::string key =
            "#rounded " + std::to_string(w) + "x" + std::to_string(h) + " " + std::to_string(r);
        CachedTexture* t = Lookup(pictureTextures, key);
        if (t == nullptr)
            t = Remember(pictureTextures, key, PictureLoader::RoundedRectangle(w, h, static_cast<float>(r)));
        Copy(t->texture.get(), Snap(p, t->width, t->height), c);
    }

    void DrawImage(const Image& image, const PixelFrame& f, Vec2 size, const Placement& whole) {
        if (image.color.a == 0) return;
        if (image.picture.empty()) {
            FillRounded(whole, image.cornerRadius * f.UnitsToPixelsY(), image.color);
            return;
        }
        // The pixel size is part of the key, so a picture shown at a new size is loaded again for
        // that size instead of being stretched from an old texture.
        const int w = ToPixels(whole.dst.w), h = ToPixels(whole.dst.h);
        const std::string key = image.picture + " " + std::to_string(w) + "x" + std::to_string(h);
        CachedTexture* t = Lookup(pictureTextures, key);
        if (t == nullptr) {
            t = Remember(pictureTextures, key, pictures.Load(image.picture, w, h));
            if (!t->texture) Problem("no picture \"" + image.picture + "\" in " + pictures.Dir().string());
        }
        if (!t->texture || t->width <= 0 || t->height <= 0) return;
        // Pictures keep their proportions, centred in the element.
        const float fit =
            std::min(whole.dst.w / static_cast<float>(t->width), whole.dst.h / static_cast<float>(t->height));
        // Back to local units, so that Place applies the element's rotation and mirroring to the
        // centred part as well.
        const float pw = static_cast<float>(t->width) * fit / f.UnitsToPixelsX();
        const float ph = static_cast<float>(t->height) * fit / f.UnitsToPixelsY();
        const Placement p = f.Place((size.x - pw) / 2, (size.y - ph) / 2, pw, ph);
        Copy(t->texture.get(), Snap(p, t->width, t->height), image.color);
    }

    void DrawRawImage(const RawImage& raw, const PixelFrame& f, Vec2 size, const Placement& whole) {
        const Texture* source = raw.texture.get();
        // Four bytes per pixel are needed. A buffer shorter than its stated size is not drawn,
        // because SDL would read past its end.
        if (source == nullptr || source->width <= 0 || source->height <= 0 ||
            source->rgba.size() <
                static_cast<std::size_t>(source->width) * static_cast<std::size_t>(source->height) * 4) {
            return;
        }
        auto it = rawTextures.find(source);
        if (it != rawTextures.end() &&
            (it->second.source.lock() != raw.texture || it->second.version != source->version)) {
            rawTextures.erase(it);  // the address was reused by a new texture, or the pixels rewritten
            it = rawTextures.end();
        }
        if (it == rawTextures.end()) {
            const bool bgrx = source->order == PixelOrder::Bgrx;
            // The surface borrows the texture's bytes without copying them, and creating the SDL
            // texture copies them out. It is only read from, which is why the const can be cast
            // away.
            sdl::Surface s(SDL_CreateRGBSurfaceWithFormatFrom(
                const_cast<std::uint8_t*>(source->rgba.data()), source->width, source->height, 32,
                source->width * 4, bgrx ? SDL_PIXELFORMAT_XRGB8888 : SDL_PIXELFORMAT_RGBA32));
            CachedRaw entry;
            entry.source = raw.texture;
            entry.version = source->version;
            if (s) {
                entry.texture.texture.reset(SDL_CreateTextureFromSurface(sdlRenderer.get(), s.get()));
                if (entry.texture.texture) {
                    SDL_SetTextureBlendMode(entry.texture.texture.get(), SDL_BLENDMODE_BLEND);
                    SDL_SetTextureScaleMode(entry.texture.texture.get(), SDL_ScaleModeLinear);
                }
            }
            it = rawTextures.emplace(source, std::move(entry)).first;
        }
        it->second.texture.lastUsed = frame;
        if (!raw.preserveAspect) {
            Copy(it->second.texture.texture.get(), whole, raw.color);
            return;
        }
        // Fitted in layout units, not in pixels. A source of 200 by 100 in an element of 100 by
        // 100 gets 0.5, is drawn 100 by 50 and leaves 25 units above and below.
        const float fit =
            std::min(size.x / static_cast<float>(source->width), size.y / static_cast<float>(source->height));
        const float w = static_cast<float>(source->width) * fit, h = static_cast<float>(source->height) * fit;
        Copy(it->second.texture.texture.get(), f.Place((size.x - w) / 2, (size.y - h) / 2, w, h), raw.color);
    }

    // The longer side sets the direction, and a square bar counts as horizontal. At value 0.25, a
    // bar of 200 by 20 gets a fill of 50 by 20 over its full track.
    void DrawScrollBar(const ScrollBar& bar, const PixelFrame& f, Vec2 size) {
        const bool horizontal = size.x >= size.y;
        const float radius = std::min(size.x, size.y) / 2 * f.UnitsToPixelsY();
        FillRounded(f.Place(0, 0, size.x, size.y), radius, bar.trackColor);
        const float v = bar.Value();
        if (v <= 0) return;
        // Horizontal bars fill from the left, upright ones from the bottom.
        const Placement fill =
            horizontal ? f.Place(0, 0, size.x * v, size.y) : f.Place(0, 0, size.x, size.y * v);
        // A short fill gets a smaller radius from FillRounded: 10 pixels wide and 20 high, it is
        // rounded by 5 although the track is rounded by 10.
        FillRounded(fill, radius, bar.fillColor);
    }

    // Returns the broken lines from the cache, or finds and stores them. The reference points into
    // the map and stays good until Evict empties it after the frame. Whatever changes the breaks
    // has to be in the key, or a label would be drawn with another one's lines.
    const std::vector<std::string>& Lines(const Label& label, float width) {
        std::string key = label.text;
        key += '\x1f';
        key += std::to_string(std::lround(label.fontSize * 18)) + (label.bold ? "b" : "r") +
               (label.wrap ? "w" : "n") + std::to_string(std::lround(width * 8));
        if (auto it = wrapped.find(key); it != wrapped.end()) return it->second;
        // Line breaks are found at the layout size, as the text measurer finds them, so the
        // lines drawn are the lines the layout made room for at any output size.
        std::vector<std::string> lines =
            WrapText(fonts->Faces(label.fontSize, label.bold), label.text, width, label.wrap);
        return wrapped.emplace(std::move(key), std::move(lines)).first->second;
    }

    // A label that may shrink, as wide as its element allows: a smaller size, or past the
    // smallest one, wrapped lines.
    static Label Fitted(const Label& label, float width, FontLibrary& fonts) {
        Label fitted = label;
        const FaceSet faces = fonts.Faces(label.fontSize, label.bold);
        const float natural = static_cast<float>(TextWidth(faces, label.text));
        if (!faces || width <= 0 || natural <= width) return fitted;
        // shrinkToFit is the smallest share of the size allowed. With 0.7, text 200 wide in 150
        // gets 0.75 and stays on one line; in 100 it stops at 0.7, is still 140 wide, and wraps.
        const float share = std::max(label.shrinkToFit, width / natural);
        fitted.fontSize = label.fontSize * share;
        if (natural * share > width) fitted.wrap = true;
        return fitted;
    }

    // Fits the label if it may shrink, breaks it at layout size, and draws one cached texture per
    // line at pixel size. Lines are placed from the top edge of the text block downwards, in local
    // units.
    void DrawLabel(const Label& original, const PixelFrame& f, Vec2 size) {
        if (original.text.empty() || original.color.a == 0 || original.fontSize < 0.5f) return;
        std::optional<Label> fitted;
        if (original.shrinkToFit > 0) fitted = Fitted(original, size.x, *fonts);
        const Label& label = fitted ? *fitted : original;
        const float k = f.UnitsToPixelsY();
        const float pixelSize = label.fontSize * k;
        if (pixelSize < 1) return;
        // The lines first: finding them asks for the layout size, and the faces of the drawn
        // size must be the last asked for (a CJK face may be resized in place).
        const std::vector<std::string>& lines = Lines(label, size.x);
        const FaceSet font = fonts->Faces(pixelSize, label.bold);
        if (!font) {
            Problem(fonts->Problem().empty() ? "no font" : fonts->Problem());
            return;
        }
        const float lineHeight = label.fontSize * label.lineSpacing;
        const float block = lineHeight * static_cast<float>(lines.size());
        // The top edge of the block, with y up. In a height of 100, two lines of 30 make a block
        // of 60: centred, it starts at 80 with line centres at 65 and 35; at the bottom it starts
        // at 60 with centres at 45 and 15.
        const float top = label.valign == TextVAlign::Top      ? size.y
                          : label.valign == TextVAlign::Bottom ? block
                                                               : size.y / 2 + block / 2;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            // A blank line draws nothing but keeps its place, since positions come from the index.
            if (line.empty()) continue;
            // The colour is left out of the key because it is applied as a tint, so equal lines in
            // different colours share a texture. The size is in 1/18 pixel steps, as in the font
            // library.
            const std::string key =
                std::to_string(std::lround(pixelSize * 18)) + (label.bold ? "b " : "r ") + line;
            CachedTexture* t = Lookup(lineTextures, key);
            if (t == nullptr) {
                t = Remember(lineTextures, key, sdl::Surface(RenderLine(font, line)));
            }
            if (!t->texture) continue;
            // The texture's pixel size is taken back to local units, so that Place returns it at
            // its own size and Snap can put it on whole pixels.
            const float lw = static_cast<float>(t->width) / f.UnitsToPixelsX();
            const float lh = static_cast<float>(t->height) / k;
            const float centreY = top - (static_cast<float>(i) + 0.5f) * lineHeight;
            const float x = label.align == TextAlign::Left    ? 0
                            : label.align == TextAlign::Right ? size.x - lw
                                                              : (size.x - lw) / 2;
            Copy(t->texture.get(), Snap(f.Place(x, centreY - lh / 2, lw, lh), t->width, t->height),
                 label.color);
        }
    }
};

// No surface is made here; that waits for the first Render, so Surface returns null until then.
Renderer::Renderer(Engine& engine, std::filesystem::path assetsDir)
    : impl_(std::make_unique<Impl>(engine, std::move(assetsDir))) {}

Renderer::~Renderer() = default;

// Only notes the wish: the next Render rebuilds the target if the size differs. Negative values
// become 0, which follows the engine's screen size.
void Renderer::SetOutputSize(int width, int height) {
    impl_->requestedWidth = std::max(0, width);
    impl_->requestedHeight = std::max(0, height);
}

int Renderer::OutputWidth() const {
    return impl_->requestedWidth > 0 ? impl_->requestedWidth : impl_->engine.ScreenWidth();
}

int Renderer::OutputHeight() const {
    return impl_->requestedHeight > 0 ? impl_->requestedHeight : impl_->engine.ScreenHeight();
}

void Renderer::Render() { impl_->Render(); }

// Draws a new frame first, so the file shows the engine's present state, and the call counts as a
// rendered frame.
bool Renderer::SaveScreenshot(const std::filesystem::path& path, std::string& error) {
    impl_->Render();
    if (!impl_->target) {
        error = "nothing to save: " + impl_->lastProblem;
        return false;
    }
    std::error_code ec;
    // The error code is not looked at here: if the directory could not be made, writing the file
    // fails below and gives the message.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    if (IMG_SavePNG(impl_->target.get(), path.c_str()) != 0) {
        error = std::string("cannot write ") + path.string() + ": " + IMG_GetError();
        return false;
    }
    return true;
}

// The renderer keeps ownership, and the pointer is good until a Render with another output size
// replaces the surface.
SDL_Surface* Renderer::Surface() const { return impl_->target.get(); }

// Reads the last drawn frame. Positions outside it, or a call before the first frame, give
// transparent black.
Color Renderer::PixelAt(int x, int y) const {
    SDL_Surface* s = impl_->target.get();
    if (s == nullptr || x < 0 || y < 0 || x >= s->w || y >= s->h) return {0, 0, 0, 0};
    // Rows are pitch bytes apart, which may be more than width times four; within a row the
    // target's format takes four bytes per pixel.
    const auto* row = static_cast<const std::uint8_t*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch;
    std::uint32_t value = 0;
    std::memcpy(&value, row + static_cast<std::ptrdiff_t>(x) * 4, 4);
    Color c;
    SDL_GetRGBA(value, s->format, &c.r, &c.g, &c.b, &c.a);
    return c;
}

// The inverse of the mapping in FrameOf. It fits the layout to the output size asked for now, so
// it needs no rendered frame. With scale 2 and a left margin of 100, pixel x 300 is layout x 100.
Vec2 Renderer::PixelToLayout(Vec2 pixel) const {
    const View v = FitLayout(impl_->engine.LayoutWidth(), OutputWidth(), OutputHeight());
    // An output of size zero gives scale 0, which must not be divided by.
    const float s = v.scale > 0 ? v.scale : 1;
    return {(pixel.x - v.offsetX) / s, Engine::LayoutHeight - (pixel.y - v.offsetY) / s};
}

std::int64_t Renderer::FramesRendered() const { return impl_->frame; }

const std::filesystem::path& Renderer::AssetsDir() const { return impl_->pictures.Dir(); }

}  // namespace quillora
