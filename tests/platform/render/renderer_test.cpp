/*
 * Draws small element trees with Renderer and checks the pixels that come out. The fixture writes
 * tiny SVG pictures to a temporary folder, gives it to a Renderer and covers the screen with a
 * Paper element, so a Paper pixel means that nothing else was drawn there. A test adds elements
 * with Box, calls Draw, which lays out and then renders, and looks at the result through At,
 * InkPixels or InkMask. These take layout units from the top left, twice the pixel numbers,
 * whereas PixelAt takes pixels. The last tests cover the screenshot command and an output that
 * follows the engine's screen size.
 */
#include "platform/render/renderer.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/render/font_text_measurer.hpp"
#include "platform/render/screenshot_command.hpp"
#include "tests/support/test_engine.hpp"

namespace quillora {
namespace {

using testing::TempDir;
using testing::TestEngine;

// Ink is the one colour here with all three channels under 150, the limit InkPixels and InkMask
// use, so paper and coloured boxes don't count as ink.
constexpr Color Paper{250, 250, 250, 255};
constexpr Color Red{220, 30, 40, 255};
constexpr Color Green{30, 200, 60, 255};
constexpr Color Blue{40, 60, 220, 255};
constexpr Color Ink{20, 20, 30, 255};

// Compares red, green and blue and ignores alpha. With the usual tolerance, 250 against 244 passes
// and 250 against 243 does not.
bool Near(Color a, Color b, int tolerance = 6) {
    auto d = [](std::uint8_t x, std::uint8_t y) { return std::abs(int(x) - int(y)); };
    return d(a.r, b.r) <= tolerance && d(a.g, b.g) <= tolerance && d(a.b, b.b) <= tolerance;
}

// For failure messages: to_string gives the channel as a number, where streaming the byte directly
// would print a character.
std::string Show(Color c) {
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
           std::to_string(c.a) + ")";
}

// A 720 × 1280 screen drawn at half size: one pixel is two layout units, y down from the top.
class RendererTest : public ::testing::Test {
protected:
    // Services takes the address of measurer, which is constructed by now because it is declared
    // before engine.
    RendererTest() : engine(Services(measurer)) {
        // White times a tint is the tint itself, so tests that use this picture can compare with
        // the plain colour.
        WriteFile("square.svg",
                  "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10'><rect width='10' height='10' "
                  "fill='#ffffff'/></svg>");
        WriteFile("grey.svg",
                  "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10'><rect width='10' height='10' "
                  "fill='#808080'/></svg>");
        // Wide picture: proportions must be kept inside a square element.
        WriteFile("wide.svg",
                  "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 20 10'><rect width='20' height='10' "
                  "fill='#ffffff'/></svg>");
        renderer = std::make_unique<Renderer>(*engine, assets.Path());
        renderer->SetOutputSize(360, 640);
        Element& paper = engine->Root().AddChild("Paper");
        // Anchors from 0 to 1 with no size difference stretch the element over its whole parent.
        // Being the first child, it lies behind whatever a test adds later.
        paper.SetAnchors({0, 0}, {1, 1});
        paper.SetSizeDelta({0, 0});
        paper.AddImage("", Paper);
    }

    // Static because it runs in the constructor's initialiser list, before engine exists.
    static EngineServices Services(FontTextMeasurer& m) {
        EngineServices s;
        s.textMeasurer = &m;
        return s;
    }

    void WriteFile(const std::string& name, const std::string& text) {
        // The stream is a temporary that closes with the statement, so the picture is fully on
        // disk before anything is drawn.
        std::ofstream(assets.Path() / name) << text;
    }

    // An element of `size` whose bottom-left corner is at `x`, `y` layout units from the
    // screen's top-left (y down), as the screen tests read most naturally.
    Element& Box(Element& parent, std::string name, float x, float yTop, Vec2 size) {
        Element& e = parent.AddChild(std::move(name));
        // Anchor and pivot both sit at the top-left corner, so x and yTop are the distance between
        // the parent's corner and the element's own.
        e.SetAnchors({0, 1}, {0, 1});
        e.SetPivot({0, 1});
        e.SetSizeDelta(size);
        // Layout y runs upward, hence the minus: a yTop of 100 becomes -100. Negative arguments
        // place the box beyond its parent's corner, as the clipping test does.
        e.SetAnchoredPosition({x, -yTop});
        return e;
    }

    Element& Root() { return engine->Root(); }

    // The pixel at layout point x, y (top-left origin, y down).
    Color At(float x, float y) { return renderer->PixelAt(static_cast<int>(x / 2), static_cast<int>(y / 2)); }

    void Draw() {
        // Comes before Render so that changes made since the last frame, such as new elements or
        // label heights, have their final sizes and places.
        engine->Layout();
        renderer->Render();
    }

    // Counts dark pixels in a rectangle given in layout units. The far edges are left out, so
    // neighbouring rectangles share no pixel: x 60 with width 200 covers pixels 30 to 129, and the
    // next one starts at 130.
    int InkPixels(float x, float y, float w, float h) {
        int count = 0;
        for (int py = static_cast<int>(y / 2); py < static_cast<int>((y + h) / 2); ++py) {
            for (int px = static_cast<int>(x / 2); px < static_cast<int>((x + w) / 2); ++px) {
                const Color c = renderer->PixelAt(px, py);
                if (c.r < 150 && c.g < 150 && c.b < 150) ++count;
            }
        }
        return count;
    }

    // Records the same test as InkPixels for each pixel, row by row. Two masks can be compared
    // when their rectangles have equal sizes, wherever they lie on the screen.
    std::vector<bool> InkMask(float x, float y, float w, float h) {
        std::vector<bool> mask;
        for (int py = static_cast<int>(y / 2); py < static_cast<int>((y + h) / 2); ++py) {
            for (int px = static_cast<int>(x / 2); px < static_cast<int>((x + w) / 2); ++px) {
                const Color c = renderer->PixelAt(px, py);
                mask.push_back(c.r < 150 && c.g < 150 && c.b < 150);
            }
        }
        return mask;
    }

    // The order of these members matters. The folder and the measurer are built before the engine
    // and renderer that use them, and destruction runs the other way, so the renderer goes first.
    TempDir assets;
    FontTextMeasurer measurer;
    TestEngine engine;
    std::unique_ptr<Renderer> renderer;
};

TEST_F(RendererTest, TintedPictureShowsInItsColourAndOnlyInsideItsElement) {
    // Covers 100 to 300 both ways; the samples lie 10 units inside and 10 units outside its edges.
    Box(Root(), "Red", 100, 100, {200, 200}).AddImage("square", Red);
    Draw();
    EXPECT_TRUE(Near(At(200, 200), Red)) << Show(At(200, 200));
    EXPECT_TRUE(Near(At(110, 110), Red)) << Show(At(110, 110));
    EXPECT_TRUE(Near(At(90, 200), Paper)) << Show(At(90, 200));
    EXPECT_TRUE(Near(At(200, 310), Paper)) << Show(At(200, 310));
}

TEST_F(RendererTest, TintMultipliesThePicturesOwnColours) {
    // Each channel is multiplied by the picture's 128 and divided by 255: 255 gives 128, 128 gives
    // 64 and 0 stays 0.
    Box(Root(), "Grey", 100, 100, {200, 200}).AddImage("grey", Color{255, 128, 0, 255});
    Draw();
    EXPECT_TRUE(Near(At(200, 200), Color{128, 64, 0, 255}, 4)) << Show(At(200, 200));
}

TEST_F(RendererTest, PlainRectangleAndHalfTransparentColour) {
    Box(Root(), "Solid", 0, 0, {100, 100}).AddImage("", Blue);
    // Covers the upper half of the box, so y 80 still shows bare blue. Alpha 128 gives red 255 ×
    // 128/255 + 40 × 127/255, about 148, within the tolerance of the 147 expected.
    Box(Root(), "Veil", 0, 0, {100, 50}).AddImage("", Color{255, 255, 255, 128});
    Draw();
    EXPECT_TRUE(Near(At(50, 80), Blue)) << Show(At(50, 80));
    // Half white over blue.
    EXPECT_TRUE(Near(At(50, 20), Color{147, 157, 237, 255}, 8)) << Show(At(50, 20));
}

TEST_F(RendererTest, HiddenElementsAndEverythingBelowThemAreNotDrawn) {
    Element& hidden = Box(Root(), "Hidden", 100, 100, {200, 200});
    hidden.AddImage("", Green);
    hidden.Hide();
    Element& parent = Box(Root(), "HiddenParent", 400, 100, {200, 200});
    // The parent has no picture of its own and its child is not hidden itself, so a Paper pixel at
    // (500, 200) proves that hiding reaches downward.
    parent.Hide();
    Box(parent, "Child", 0, 0, {200, 200}).AddImage("", Green);
    // Shows that green boxes do appear in this frame, so the two Paper results can't come from a
    // frame in which nothing was drawn.
    Box(Root(), "Shown", 100, 500, {200, 200}).AddImage("", Green);
    Draw();
    EXPECT_TRUE(Near(At(200, 200), Paper)) << Show(At(200, 200));
    EXPECT_TRUE(Near(At(500, 200), Paper)) << Show(At(500, 200));
    EXPECT_TRUE(Near(At(200, 600), Green)) << Show(At(200, 600));
}

TEST_F(RendererTest, ClippingWindowCutsItsChildrenToItsRectangle) {
    // The window covers 100 to 400, and its content, moved by -100, covers 0 to 500. The Paper
    // samples at 50, 440 and 450 lie inside the content but outside the window.
    Element& window = Box(Root(), "ScrollWindow", 100, 100, {300, 300});
    window.SetClipsChildren(true);
    // The content runs far past the window on every side.
    Box(window, "Content", -100, -100, {500, 500}).AddImage("", Red);
    Element& free = Box(Root(), "Unclipped", 100, 600, {300, 300});
    Box(free, "Content", -100, -100, {500, 500}).AddImage("", Blue);
    Draw();
    EXPECT_TRUE(Near(At(250, 250), Red)) << Show(At(250, 250));
    // Only 4 units in from the corner: the clip must not cut away more than it should.
    EXPECT_TRUE(Near(At(104, 104), Red)) << Show(At(104, 104));
    EXPECT_TRUE(Near(At(50, 250), Paper)) << Show(At(50, 250));
    EXPECT_TRUE(Near(At(250, 440), Paper)) << Show(At(250, 440));
    EXPECT_TRUE(Near(At(450, 250), Paper)) << Show(At(450, 250));
    // Without clipping the same content spills over.
    EXPECT_TRUE(Near(At(50, 750), Blue)) << Show(At(50, 750));
}

TEST_F(RendererTest, NestedClipsIntersect) {
    Element& outer = Box(Root(), "Outer", 100, 100, {300, 300});
    outer.SetClipsChildren(true);
    // Spans x 300 to 600, while the outer window ends at 400. At x 450 the point is inside the
    // inner window and its content, so the outer clip alone keeps it Paper.
    Element& inner = Box(outer, "Inner", 200, 0, {300, 300});  // pokes out to the right
    inner.SetClipsChildren(true);
    Box(inner, "Content", 0, 0, {300, 300}).AddImage("", Green);
    Draw();
    EXPECT_TRUE(Near(At(350, 200), Green)) << Show(At(350, 200));
    EXPECT_TRUE(Near(At(450, 200), Paper)) << Show(At(450, 200));
}

TEST_F(RendererTest, RotationTurnsTheElementAboutItsPivot) {
    Element& bar = Root().AddChild("Bar");
    bar.SetAnchoredPosition({0, 0});  // centred on the screen: (360, 640) from the top-left
    bar.SetSizeDelta({400, 40});
    bar.AddImage("", Blue);
    // Unturned, the bar covers x 160 to 560 and y 620 to 660. Turned by 90 degrees it covers x 340
    // to 380 and y 440 to 840, so the points above and below the centre turn blue and (510, 640)
    // goes back to paper.
    bar.SetRotation(90);
    Draw();
    EXPECT_TRUE(Near(At(360, 640 - 150), Blue)) << Show(At(360, 640 - 150));
    EXPECT_TRUE(Near(At(360, 640 + 150), Blue)) << Show(At(360, 640 + 150));
    EXPECT_TRUE(Near(At(360 + 150, 640), Paper)) << Show(At(360 + 150, 640));
}

TEST_F(RendererTest, ScaleShrinksAboutThePivotAndChildrenFollow) {
    Element& panel = Root().AddChild("Panel");
    panel.SetSizeDelta({400, 400});
    panel.AddImage("", Blue);
    panel.SetLocalScale({0.5f, 0.5f, 1});
    Box(panel, "Corner", 0, 0, {100, 100}).AddImage("", Red);
    Draw();
    // 400 × 400 at half scale about its centre covers 260..460 × 540..740.
    EXPECT_TRUE(Near(At(360, 700), Blue)) << Show(At(360, 700));
    EXPECT_TRUE(Near(At(240, 640), Paper)) << Show(At(240, 640));
    EXPECT_TRUE(Near(At(480, 640), Paper)) << Show(At(480, 640));
    // The child's 100 units are 50 on screen, from the panel's top-left corner.
    EXPECT_TRUE(Near(At(280, 560), Red)) << Show(At(280, 560));
    // The scaled child ends at x 310. Had it kept its 100 units it would reach 360, and this point
    // would be red.
    EXPECT_TRUE(Near(At(330, 610), Blue)) << Show(At(330, 610));
}

TEST_F(RendererTest, NegativeScaleMirrorsThePicture) {
    // Paints only the left half of its view box, so the painted side tells whether the picture was
    // mirrored.
    WriteFile("half.svg",
              "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10'><rect width='5' height='10' "
              "fill='#ffffff'/></svg>");
    Box(Root(), "Plain", 100, 100, {200, 200}).AddImage("half", Red);
    Element& mirrored = Box(Root(), "Mirrored", 100, 400, {200, 200});
    // The pivot moves to the centre, and the position with it, so the box covers x 100 to 300 and
    // y 400 to 600. Mirrored about the left edge, it would land to the left of x 100.
    mirrored.SetPivot({0.5f, 0.5f});
    mirrored.SetAnchoredPosition({200, -500});
    mirrored.AddImage("half", Red);
    mirrored.SetLocalScale({-1, 1, 1});
    Draw();
    EXPECT_TRUE(Near(At(150, 200), Red)) << Show(At(150, 200));
    EXPECT_TRUE(Near(At(250, 200), Paper)) << Show(At(250, 200));
    EXPECT_TRUE(Near(At(150, 500), Paper)) << Show(At(150, 500));
    EXPECT_TRUE(Near(At(250, 500), Red)) << Show(At(250, 500));
}

TEST_F(RendererTest, PicturesKeepTheirProportions) {
    Box(Root(), "Square", 100, 100, {200, 200}).AddImage("wide", Red);
    Draw();
    // A 2:1 picture in a square: a band through the middle, paper above and below.
    EXPECT_TRUE(Near(At(200, 200), Red)) << Show(At(200, 200));
    // At 2:1, a width of 200 gives a height of 100, so the band runs from y 150 to 250 and both
    // samples lie 30 units outside it.
    EXPECT_TRUE(Near(At(200, 120), Paper)) << Show(At(200, 120));
    EXPECT_TRUE(Near(At(200, 280), Paper)) << Show(At(200, 280));
}

TEST_F(RendererTest, RoundedCornersLeaveTheCornersOpen) {
    Element& card = Box(Root(), "Card", 100, 100, {200, 200});
    // The corner circle has its centre at (160, 160). The point (104, 104) is about 79 from it,
    // beyond the radius of 60, while (200, 104) is on the straight part of the top edge.
    card.AddImage("", Green).cornerRadius = 60;
    Draw();
    EXPECT_TRUE(Near(At(104, 104), Paper)) << Show(At(104, 104));
    EXPECT_TRUE(Near(At(200, 104), Green)) << Show(At(200, 104));
    EXPECT_TRUE(Near(At(200, 200), Green)) << Show(At(200, 200));
}

TEST_F(RendererTest, MissingPictureDrawsNothingAndIsLoggedOnce) {
    Box(Root(), "Ghost", 100, 100, {200, 200}).AddImage("no_such_picture", Red);
    Draw();
    // The second frame asks for the missing picture again; the single log line counted below shows
    // that it is not reported per frame.
    Draw();
    EXPECT_TRUE(Near(At(200, 200), Paper)) << Show(At(200, 200));
    int mentions = 0;
    for (const auto& line : engine->Log().AllLines())
        mentions += line.find("no_such_picture") != std::string::npos;
    EXPECT_EQ(mentions, 1);
}

TEST_F(RendererTest, RawImageIsStretchedOverItsElement) {
    auto texture = std::make_shared<Texture>();
    texture->width = 2;
    texture->height = 1;
    // One red and one blue pixel, four bytes each. Stretched over 400 units, red takes the left
    // half; the samples sit near the ends, away from the middle where scaling may blend the two.
    texture->rgba = {220, 30, 40, 255, 40, 60, 220, 255};
    Element& photo = Box(Root(), "Photo", 100, 100, {400, 100});
    photo.AddRawImage().texture = texture;
    Draw();
    EXPECT_TRUE(Near(At(130, 150), Red, 12)) << Show(At(130, 150));
    EXPECT_TRUE(Near(At(470, 150), Blue, 12)) << Show(At(470, 150));
}

TEST_F(RendererTest, RawImageCanKeepItsProportions) {
    auto texture = std::make_shared<Texture>(Texture{2, 1, {220, 30, 40, 255, 220, 30, 40, 255}});
    Element& photo = Box(Root(), "Photo", 100, 100, {200, 200});
    RawImage& raw = photo.AddRawImage();
    raw.texture = texture;
    raw.preserveAspect = true;
    Draw();
    // 200 × 100 in the middle of the 200 × 200 element: paper above and below.
    EXPECT_TRUE(Near(At(200, 200), Red, 12)) << Show(At(200, 200));
    EXPECT_TRUE(Near(At(200, 120), Paper)) << Show(At(200, 120));
    EXPECT_TRUE(Near(At(200, 280), Paper)) << Show(At(200, 280));
    // Close to the left edge and still red: the picture uses the full width, so the space is left
    // above and below and not at the sides.
    EXPECT_TRUE(Near(At(110, 200), Red, 12)) << Show(At(110, 200));
}

TEST_F(RendererTest, ReplacedRawTextureIsDrawnAnew) {
    Element& photo = Box(Root(), "Photo", 100, 100, {200, 200});
    auto red = std::make_shared<Texture>(Texture{1, 1, {220, 30, 40, 255}});
    photo.AddRawImage().texture = red;
    Draw();
    EXPECT_TRUE(Near(At(200, 200), Red)) << Show(At(200, 200));
    photo.GetRawImage()->texture = std::make_shared<Texture>(Texture{1, 1, {40, 60, 220, 255}});
    // Gives up the test's own hold on the first texture, so the second Draw can't rely on the test
    // keeping it alive.
    red.reset();
    Draw();
    EXPECT_TRUE(Near(At(200, 200), Blue)) << Show(At(200, 200));
}

TEST_F(RendererTest, AVideoFrameIsDrawnOpaqueAndAgainWhenRewrittenInPlace) {
    // B, G, R and an unused byte, as the video decoder writes them; the unused byte is 0.
    auto frame = std::make_shared<Texture>(Texture{1, 1, {40, 30, 220, 0}, PixelOrder::Bgrx});
    Element& screen = Box(Root(), "VideoScreen", 100, 100, {200, 200});
    screen.AddRawImage().texture = frame;
    Draw();
    EXPECT_TRUE(Near(At(200, 200), Red)) << Show(At(200, 200));
    // The same Texture object gets new bytes, again as B, G, R: 220, 60, 40 is the colour Blue.
    frame->rgba = {220, 60, 40, 0};
    // The element still points to the same texture, so the raised version is what marks the pixels
    // as changed.
    ++frame->version;
    Draw();
    EXPECT_TRUE(Near(At(200, 200), Blue)) << Show(At(200, 200));
}

TEST_F(RendererTest, ScrollBarFillsToItsValue) {
    Element& wide = Box(Root(), "Timeline", 100, 100, {400, 20});
    ScrollBar& bar = wide.AddScrollBar();
    bar.trackColor = Green;
    bar.fillColor = Red;
    // A quarter of 400 units fills x 100 to 200, so 160 is filled and 300 is still track.
    bar.SetValue(0.25f);
    Element& tall = Box(Root(), "Upright", 100, 300, {20, 400});
    ScrollBar& upright = tall.AddScrollBar();
    upright.trackColor = Green;
    upright.fillColor = Red;
    // No direction is set, yet this bar, taller than wide, fills upward: half of 400 units is y
    // 500 to 700, so 600 is filled and 400 is not.
    upright.SetValue(0.5f);
    Draw();
    EXPECT_TRUE(Near(At(160, 110), Red)) << Show(At(160, 110));
    EXPECT_TRUE(Near(At(300, 110), Green)) << Show(At(300, 110));
    EXPECT_TRUE(Near(At(110, 600), Red)) << Show(At(110, 600));
    EXPECT_TRUE(Near(At(110, 400), Green)) << Show(At(110, 400));
}

TEST_F(RendererTest, ChineseLabelDrawsRealGlyphs) {
    ASSERT_TRUE(measurer.UsesFonts()) << "Noto Sans CJK is not installed";
    const std::array<std::string, 3> texts = {"中", "說", "\U0001F600"};  // the last is not in the font
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // The three boxes have equal size and differ in x by 200 units, a whole 100 pixels, so the
        // same glyph would give the same mask in each.
        Element& e =
            Box(Root(), "Glyph" + std::to_string(i), 100 + 200 * static_cast<float>(i), 100, {160, 160});
        e.AddLabel(texts[i], 120, Ink).align = TextAlign::Center;
    }
    Draw();
    std::vector<std::vector<bool>> masks;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const float x = 100 + 200 * static_cast<float>(i);
        // The third character is left out because it serves as a sample of what the font draws for
        // a character it lacks; the last two checks compare the Chinese glyphs with it.
        if (i < 2) {
            EXPECT_GT(InkPixels(x, 100, 160, 160), 100) << texts[i] << " left no ink";
        }
        masks.push_back(InkMask(x, 100, 160, 160));
    }
    EXPECT_NE(masks[0], masks[1]) << "two different characters drew the same shape";
    EXPECT_NE(masks[0], masks[2]) << "中 drew the missing-glyph box";
    EXPECT_NE(masks[1], masks[2]) << "說 drew the missing-glyph box";
}

TEST_F(RendererTest, LabelAlignsLeftCentreAndRight) {
    const std::array<TextAlign, 3> aligns = {TextAlign::Left, TextAlign::Center, TextAlign::Right};
    for (std::size_t i = 0; i < aligns.size(); ++i) {
        Element& e =
            Box(Root(), "Line" + std::to_string(i), 60, 100 + 120 * static_cast<float>(i), {600, 80});
        e.AddLabel("Hi", 48, Ink).align = aligns[i];
    }
    Draw();
    for (std::size_t i = 0; i < aligns.size(); ++i) {
        const float y = 100 + 120 * static_cast<float>(i);
        // Cuts the 600-unit line into three parts of 200. The short text fits inside one part, so
        // its ink shows which way it was aligned.
        const int left = InkPixels(60, y, 200, 80), middle = InkPixels(260, y, 200, 80),
                  right = InkPixels(460, y, 200, 80);
        const int total = left + middle + right;
        // Without this a label that drew nothing would pass the next check as 0 equal to 0.
        ASSERT_GT(total, 20);
        // The expected part must hold all the ink, which also means that the other two have none.
        EXPECT_EQ(i == 0 ? left : i == 1 ? middle : right, total) << "alignment " << i;
    }
}

TEST_F(RendererTest, VerticalAlignmentPlacesTheLines) {
    const std::array<TextVAlign, 3> aligns = {TextVAlign::Top, TextVAlign::Middle, TextVAlign::Bottom};
    for (std::size_t i = 0; i < aligns.size(); ++i) {
        Element& e =
            Box(Root(), "Tall" + std::to_string(i), 60 + 220 * static_cast<float>(i), 100, {200, 600});
        e.AddLabel("Ag", 40, Ink).valign = aligns[i];
    }
    Draw();
    for (std::size_t i = 0; i < aligns.size(); ++i) {
        const float x = 60 + 220 * static_cast<float>(i);
        // Each column covers y 100 to 700, cut into three parts of 200; as with the horizontal
        // test, one part must hold all the ink.
        const int top = InkPixels(x, 100, 200, 200), middle = InkPixels(x, 300, 200, 200),
                  bottom = InkPixels(x, 500, 200, 200);
        ASSERT_GT(top + middle + bottom, 20);
        EXPECT_EQ(i == 0   ? top
                  : i == 1 ? middle
                           : bottom,
                  top + middle + bottom)
            << "vertical alignment " << i;
    }
}

TEST_F(RendererTest, WrappedLabelStaysInsideTheHeightTheLayoutGaveIt) {
    ASSERT_TRUE(measurer.UsesFonts());
    Element& e = Box(Root(), "Sentence", 100, 100, {300, 10});
    Label& label = e.AddLabel(
        "I would like a cup of hot tea with a little milk, please. 我想要一杯熱茶，加一點牛奶。", 32, Ink);
    // The box starts just 10 units high, so the height has to come from the wrapped text during
    // layout. It is read after Draw for that reason.
    label.autoHeight = true;
    label.valign = TextVAlign::Top;
    Draw();
    const float height = e.Height();
    // Works out to 120 units, three lines of 32 at a line height of 1.25.
    ASSERT_GT(height, 32 * 1.25f * 3) << "the sentence should take several lines at this width";
    // Ink reaches into the last line and stops at the element's bottom, with nothing beside it.
    EXPECT_GT(InkPixels(100, 100 + height - 40, 300, 40), 10);
    // Begins 8 units below the element, as the next check begins 4 units to its right, so an edge
    // pixel does not count as spilled text.
    EXPECT_EQ(InkPixels(100, 100 + height + 8, 300, 100), 0);
    EXPECT_EQ(InkPixels(404, 100, 200, height), 0);
}

// A title too long for its bar: drawn smaller, then on two lines, never cut at the sides.
TEST_F(RendererTest, AShrinkingLabelKeepsItsWholeTextInsideItsElement) {
    for (const char* text :
         {"Moving In: Our New Neighbours", "A Week in Paris: Caf\u00e9s, Museums and a Na\u00efve Plan"}) {
        Element& bar = Box(Root(), "Bar", 100, 100, {400, 120});
        Label& label = bar.AddLabel(text, 40, Ink);
        label.align = TextAlign::Center;
        label.wrap = false;
        label.shrinkToFit = 0.6f;
        Draw();
        EXPECT_GT(InkPixels(100, 100, 400, 120), 0) << text;
        // Nothing outside the bar on either side, and text reaching near both ends.
        EXPECT_EQ(InkPixels(60, 100, 40, 120), 0) << text;
        EXPECT_EQ(InkPixels(500, 100, 40, 120), 0) << text;
        // Ink in the first and the last 60 units means that the title spans at least 280 of the
        // bar's 400, so it was not shrunk far more than needed.
        EXPECT_GT(InkPixels(100, 100, 60, 120), 0) << text;
        EXPECT_GT(InkPixels(440, 100, 60, 120), 0) << text;
        // The next title uses the same place, so this bar has to be gone first or its ink would be
        // counted again. Step runs the engine once between removal and the next drawing.
        bar.Destroy();
        engine.Step();
    }
}

TEST_F(RendererTest, ColourTintsTheLabel) {
    Box(Root(), "Word", 100, 100, {400, 120}).AddLabel("HHHH", 100, Red).bold = true;
    Draw();
    int red = 0;
    // These are pixels, not layout units: 50 to 250 across and 50 to 110 down is the label's box
    // at half size. The narrow tolerance counts solid strokes and leaves out softened edges.
    for (int py = 50; py < 110; ++py) {
        for (int px = 50; px < 250; ++px) red += Near(renderer->PixelAt(px, py), Red, 10);
    }
    EXPECT_GT(red, 200);
}

TEST_F(RendererTest, LayoutIsFittedAndCentredInAnOutputOfAnotherShape) {
    renderer->SetOutputSize(800, 800);
    Box(Root(), "TopLeft", 0, 0, {40, 40}).AddImage("", Red);
    Draw();
    // 1280 units into 800 pixels: 0.625; 720 units wide make 450 pixels, starting at 175.
    EXPECT_TRUE(Near(renderer->PixelAt(180, 5), Red)) << Show(renderer->PixelAt(180, 5));
    // Pixel 170 is left of the layout's first column at 175, and the border there is black, not
    // Paper.
    EXPECT_TRUE(Near(renderer->PixelAt(170, 5), Color{0, 0, 0, 255})) << Show(renderer->PixelAt(170, 5));
    // The way back from pixels to units: (625 - 175) / 0.625 is 720 and 400 / 0.625 is 640.
    const Vec2 p = renderer->PixelToLayout({175 + 450, 400});
    EXPECT_NEAR(p.x, 720, 0.01);
    EXPECT_NEAR(p.y, 640, 0.01);
}

// Returns false, with width and height untouched, when the file is missing, too short or not a
// PNG.
bool ReadPngSize(const std::filesystem::path& path, std::uint32_t& width, std::uint32_t& height) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    static constexpr unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The length is checked first, as the signature takes 8 bytes and the size fields end at byte
    // 24.
    if (bytes.size() < 24 || !std::equal(std::begin(signature), std::end(signature), bytes.begin()))
        return false;
    auto be32 = [&](std::size_t at) {
        // Each byte is widened before the shift; as a plain int, a byte of 0x80 or more moved by
        // 24 bits would not fit.
        return (std::uint32_t(bytes[at]) << 24) | (std::uint32_t(bytes[at + 1]) << 16) |
               (std::uint32_t(bytes[at + 2]) << 8) | std::uint32_t(bytes[at + 3]);
    };
    // After the signature come 4 bytes of length and 4 of chunk type, so the header chunk's width
    // is at 16 and its height at 20, both with the highest byte first.
    width = be32(16);
    height = be32(20);
    return true;
}

TEST_F(RendererTest, ScreenshotCommandWritesAPngOfTheScreen) {
    TempDir out;
    // The folder shots does not exist yet, so the command has to create it to succeed.
    const auto path = out.Path() / "shots" / "title.png";
    const std::string answer =
        ScreenshotCommand(*renderer, R"({"cmd":"screenshot","path":")" + path.string() + R"("})");
    EXPECT_NE(answer.find("\"ok\":true"), std::string::npos) << answer;
    std::uint32_t w = 0, h = 0;
    ASSERT_TRUE(ReadPngSize(path, w, h));
    EXPECT_EQ(w, 360u);
    EXPECT_EQ(h, 640u);
}

TEST_F(RendererTest, ScreenshotCommandRefusesBadInput) {
    TempDir out;
    // A plain file named as if it were a folder: the last command asks for a picture inside it,
    // which can't be written.
    std::ofstream(out.Path() / "file") << "x";
    // In turn the path is absent, empty, a number and impossible to write; each must come back as
    // an answer with an error text.
    const std::array<std::string, 4> commands = {
        R"({"cmd":"screenshot"})", R"({"cmd":"screenshot","path":""})", R"({"cmd":"screenshot","path":3})",
        R"({"cmd":"screenshot","path":")" + (out.Path() / "file" / "x.png").string() + R"("})"};
    for (const auto& c : commands) {
        const std::string answer = ScreenshotCommand(*renderer, c);
        EXPECT_NE(answer.find("\"ok\":false"), std::string::npos) << c << " → " << answer;
        EXPECT_NE(answer.find("\"error\""), std::string::npos) << answer;
    }
}

TEST_F(RendererTest, FollowsTheEngineScreenSizeByDefault) {
    // Zero by zero takes back the fixed size set in the fixture, so the output follows the
    // engine's screen.
    renderer->SetOutputSize(0, 0);
    engine->SetScreenSize(480, 800);
    Draw();
    EXPECT_EQ(renderer->OutputWidth(), 480);
    EXPECT_EQ(renderer->OutputHeight(), 800);
    // The last pixel in the bottom-right corner. It is Paper, not the black border of the previous
    // shape test, although 480 × 800 is wider in proportion than 720 × 1280.
    EXPECT_TRUE(Near(renderer->PixelAt(479, 799), Paper)) << Show(renderer->PixelAt(479, 799));
}

}  // namespace
}  // namespace quillora
