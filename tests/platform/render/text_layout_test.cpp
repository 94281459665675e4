#include "platform/render/text_layout.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "platform/render/font_library.hpp"
#include "platform/render/font_text_measurer.hpp"
#include "tests/support/test_engine.hpp"

namespace quillora {
namespace {

using Lines = std::vector<std::string>;

// Width is public because the callbacks in WrapCase call it through a TextLayoutTest reference;
// protected access that way would not compile, even inside a derived test.
class TextLayoutTest : public ::testing::Test {
public:
    void SetUp() override {
        font = fonts->Faces(32, false);
        // A fatal failure in SetUp keeps the test body from running, so no layout is tried with an
        // empty face set.
        ASSERT_TRUE(font) << "Noto Sans CJK is not installed: " << fonts->Problem();
    }
    float Width(const std::string& s) { return static_cast<float>(TextWidth(font, s)); }

    std::shared_ptr<FontLibrary> fonts = FontLibrary::Shared();
    FaceSet font;
};

struct WrapCase {
    const char* name;
    std::string text;
    // The line width, from the width of a reference text in the same font.
    std::function<float(TextLayoutTest&)> width;
    Lines expected;
};

// English in the Latin face and Chinese in the CJK one: a curly apostrophe is as narrow as a
// straight one instead of a full-width gap, and a mixed line changes face where the script does.
TEST_F(TextLayoutTest, EnglishUsesTheLatinFaceAndChineseTheCjkFace) {
    ASSERT_NE(font.latin, nullptr) << "Noto Sans (fonts-noto-core) is not installed";
    EXPECT_LT(Width("you\u2019re"), Width("you") + Width("re") + Width("\u3000"));
    EXPECT_NEAR(Width("you\u2019re"), Width("you're"), 8);
    const auto runs = SplitRuns(font, "\u89d2\u8272\u626e\u6f14 - Emma\u3002");
    // The space after the Chinese stays in the first run, the hyphen opens the Latin run, and the
    // full-width stop returns to the CJK face.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].font, font.cjk);
    EXPECT_EQ(runs[0].text, "\u89d2\u8272\u626e\u6f14 ");
    EXPECT_EQ(runs[1].font, font.latin);
    EXPECT_EQ(runs[1].text, "- Emma");
    EXPECT_EQ(runs[2].font, font.cjk);
    // Drawn on one baseline, the line is as wide as its runs measure.
    sdl::Surface line(RenderLine(font, "Hi \u4f60\u597d\u2019s"));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->w, TextWidth(font, "Hi \u4f60\u597d\u2019s"));
    // Without a Latin face everything is the CJK face's.
    const FaceSet cjkOnly{nullptr, font.cjk};
    EXPECT_EQ(SplitRuns(cjkOnly, "Hi \u4f60").size(), 1u);
}

// Widths are a reference text plus a pixel or two of slack. With room for three Chinese
// characters, 我想要 would fit, but the comma after it may not start a line, so 要 moves down with it:
// 我想, then 要，一. In the quoted case 「 may not end a line and 」 may not start one, which leaves 「你
// and 好」 even though 「你好 would fit.
TEST_F(TextLayoutTest, BreaksWhereALearnerExpects) {
    const std::vector<WrapCase> cases = {
        {"fits on one line", "Hello world", [](auto& t) { return t.Width("Hello world"); }, {"Hello world"}},
        {"english breaks at the space",
         "Hello world again",
         [](auto& t) { return t.Width("Hello world") + 2; },
         {"Hello world", "again"}},
        {"spaces at the break are dropped",
         "Hello    world",
         [](auto& t) { return std::max(t.Width("Hello"), t.Width("world")) + 2; },
         {"Hello", "world"}},
        {"chinese breaks between characters",
         "我想要一杯熱茶",
         [](auto& t) { return t.Width("我想要一") + 1; },
         {"我想要一", "杯熱茶"}},
        {"closing punctuation stays with its character",
         "我想要，一杯熱茶",
         [](auto& t) { return t.Width("我想要") + 1; },
         {"我想", "要，一", "杯熱茶"}},
        {"opening punctuation stays with what follows",
         "他說「你好」",
         [](auto& t) { return t.Width("他說「") + 1; },
         {"他說", "「你", "好」"}},
        {"english full stop never starts a line",
         "Good day.",
         [](auto& t) { return t.Width("Good day") + 1; },
         {"Good", "day."}},
        {"a word longer than the line is broken",
         "nnnnnnnnnnnn",
         [](auto& t) { return t.Width("nnnnn") + 1; },
         {"nnnnn", "nnnnn", "nn"}},
        {"mixed english and chinese",
         "I like 熱茶 a lot",
         [](auto& t) { return t.Width("I like 熱") + 1; },
         {"I like 熱", "茶 a lot"}},
        {"newline always breaks",
         "One\nTwo",
         [](auto& t) { return t.Width("One Two Three"); },
         {"One", "Two"}},
        {"empty line kept",
         "One\n\nTwo",
         [](auto& t) { return t.Width("One Two Three"); },
         {"One", "", "Two"}},
        {"empty text is one empty line", "", [](auto& t) { return t.Width("x"); }, {""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WrapText(font, c.text, c.width(*this), true), c.expected) << c.name;
    }
}

TEST_F(TextLayoutTest, WithoutWrapOnlyNewlinesBreak) {
    // A width of 10 is too narrow for even the first word, so the unbroken first line shows that
    // the width has no effect when wrapping is off.
    EXPECT_EQ(WrapText(font, "Hello world again\nbye", 10, false), (Lines{"Hello world again", "bye"}));
}

TEST_F(TextLayoutTest, EveryLineFitsItsWidth) {
    const std::string text =
        "Practice makes perfect: read each sentence aloud, then listen to yourself. "
        "每天練習一點點，英語就會越說越好。";
    for (float width : {120.0f, 250.0f, 400.0f, 777.0f}) {
        const Lines lines = WrapText(font, text, width, true);
        // Without this check an empty result would pass, since the loop below would have nothing
        // to compare.
        EXPECT_GT(lines.size(), 1u);
        for (const auto& line : lines) EXPECT_LE(Width(line), width) << "'" << line << "' at " << width;
    }
}

TEST_F(TextLayoutTest, BrokenUtf8NeitherCrashesNorLoops) {
    // Holds a three-byte sequence cut after two bytes, two bytes that never occur in UTF-8, and a
    // four-byte sequence cut off by the end of the string.
    const std::string broken = "ab\xE4\xB8 cd\xFF\xFE ef \xF0\x9F";
    const Lines lines = WrapText(font, broken, Width("ab") + 1, true);
    EXPECT_GE(lines.size(), 2u);
}

TEST_F(TextLayoutTest, LineWidthGrowsInProportionToTheSize) {
    // The renderer draws at another size than the layout measured; the lines must still fit.
    const std::string line = "I would like a cup of hot tea, please. 我想要一杯熱茶。";
    const float at32 = static_cast<float>(TextWidth(fonts->Faces(32, false), line));
    for (float size : {13.28f, 20.0f, 26.5625f, 48.0f, 64.0f}) {
        // Scales the width back to size 32: at 64 the line should measure about twice as wide, and
        // 32 / 64 halves it again. One percent is left for rounding.
        const float scaled = static_cast<float>(TextWidth(fonts->Faces(size, false), line)) * 32 / size;
        EXPECT_NEAR(scaled, at32, at32 * 0.01f) << "at " << size << " px";
    }
}

TEST(FontTextMeasurer, HeightIsLinesTimesLineHeight) {
    FontTextMeasurer measurer;
    ASSERT_TRUE(measurer.UsesFonts());
    Label label;
    label.fontSize = 30;
    label.lineSpacing = 1.5f;
    label.text = "One";
    // One line is 30 × 1.5 = 45, so three lines give 135. Empty text still counts as one line and
    // keeps the 45.
    EXPECT_FLOAT_EQ(measurer.WrappedHeight(label, 500), 45);
    label.text = "One\nTwo\nThree";
    EXPECT_FLOAT_EQ(measurer.WrappedHeight(label, 500), 135);
    label.text = "";
    EXPECT_FLOAT_EQ(measurer.WrappedHeight(label, 500), 45);
}

TEST(FontTextMeasurer, NarrowerMeansTaller) {
    FontTextMeasurer measurer;
    Label label;
    label.fontSize = 32;
    label.text = "Could you tell me the way to the station? 請問車站怎麼走？";
    const float wide = measurer.WrappedHeight(label, 2000);
    const float narrow = measurer.WrappedHeight(label, 300);
    // One line at size 32 is 40 high, which means a default line spacing of 1.25. More than twice
    // that needs at least three lines.
    EXPECT_FLOAT_EQ(wide, 40);
    EXPECT_GT(narrow, 2 * wide);
    label.wrap = false;
    EXPECT_FLOAT_EQ(measurer.WrappedHeight(label, 300), 40);
}

TEST(FontTextMeasurer, DrivesTheEngineLayoutOfAutoHeightLabels) {
    FontTextMeasurer measurer;
    EngineServices services;
    // The services hold a plain pointer, so the measurer is declared before the engine and is
    // destroyed after it.
    services.textMeasurer = &measurer;
    testing::TestEngine engine(services);
    Element& row = engine->Root().AddChild("Row");
    // The height of 10 is only a start value; the first step replaces it with the label's 40.
    row.SetSizeDelta({400, 10});
    Label& label = row.AddLabel("Short", 32);
    label.autoHeight = true;
    engine.Step();
    EXPECT_FLOAT_EQ(row.Height(), 40);
    // Changed through the element, so the next frame lays it out again.
    row.GetLabel()->text = "A much longer sentence that has to wrap over several lines in this narrow row.";
    engine.Step();
    // The reference from AddLabel sees the text set through GetLabel, so LineCount counts the new
    // sentence; 120 below stands for three lines.
    EXPECT_FLOAT_EQ(row.Height(), 40 * static_cast<float>(measurer.LineCount(label, 400)));
    EXPECT_GE(row.Height(), 120);
}

// Where a stretch of a wrapped text is drawn: on the lines the renderer draws, as wide as the
// stretch drawn alone, starting where the line's text before it ends.
TEST(FontTextMeasurer, SpanBoxesFollowTheDrawnLines) {
    FontTextMeasurer measurer;
    ASSERT_TRUE(measurer.UsesFonts());
    Label label;
    label.fontSize = 32;
    label.text = "Could you tell me the way to the railway station, please?";
    const std::size_t at = label.text.find("railway station");
    const std::size_t end = at + std::string("railway station").size();
    const FaceSet faces = FontLibrary::Shared()->Faces(32, false);

    // On one line: one box, after "Could you tell me the way to the ".
    const std::vector<Rect> one = measurer.SpanBoxes(label, 2000, at, end);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_FLOAT_EQ(one[0].x, static_cast<float>(TextWidth(faces, label.text.substr(0, at))));
    EXPECT_FLOAT_EQ(one[0].w, static_cast<float>(TextWidth(faces, "railway station")));
    EXPECT_FLOAT_EQ(one[0].y, 0);
    EXPECT_FLOAT_EQ(one[0].h, 40);

    // Wrapped between the two words: a box on each line, the second at the line's start.
    const float narrow = static_cast<float>(TextWidth(faces, label.text.substr(0, at + 7))) + 1;
    const std::vector<std::string> lines = WrapText(faces, label.text, narrow, true);
    ASSERT_GE(lines.size(), 2u);
    ASSERT_TRUE(lines[0].ends_with("railway")) << lines[0];
    const std::vector<Rect> two = measurer.SpanBoxes(label, narrow, at, end);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_FLOAT_EQ(two[0].y, 0);
    EXPECT_FLOAT_EQ(two[0].w, static_cast<float>(TextWidth(faces, "railway")));
    EXPECT_FLOAT_EQ(two[1].x, 0);
    EXPECT_FLOAT_EQ(two[1].y, 40);
    EXPECT_FLOAT_EQ(two[1].w, static_cast<float>(TextWidth(faces, "station")));

    // Centred text: the box moves with its line.
    label.align = TextAlign::Center;
    const std::vector<Rect> centred = measurer.SpanBoxes(label, 2000, at, end);
    ASSERT_EQ(centred.size(), 1u);
    EXPECT_FLOAT_EQ(centred[0].x, one[0].x + (2000 - static_cast<float>(TextWidth(faces, label.text))) / 2);

    // Nothing of an empty stretch or one past the text.
    EXPECT_TRUE(measurer.SpanBoxes(label, 2000, at, at).empty());
    EXPECT_TRUE(measurer.SpanBoxes(label, 2000, label.text.size(), label.text.size() + 5).empty());
}

TEST(EstimatingTextMeasurer, SpanBoxesFollowItsOwnLineBreaks) {
    EstimatingTextMeasurer estimate;
    Label label;
    label.fontSize = 20;
    label.lineSpacing = 1.5f;
    label.text = "abcdefghij\nklm";  // ten letters of 10.4 units, then a line of its own
    const std::vector<Rect> boxes = estimate.SpanBoxes(label, 60, 3, 13);
    // Five letters a line at 60 units: "abcde", "fghij", then "klm" after the break.
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_NEAR(boxes[0].x, 3 * 10.4f, 1e-3);
    EXPECT_NEAR(boxes[0].w, 2 * 10.4f, 1e-3);
    EXPECT_FLOAT_EQ(boxes[1].y, 30);
    EXPECT_NEAR(boxes[1].w, 5 * 10.4f, 1e-3);
    EXPECT_FLOAT_EQ(boxes[2].x, 0);
    EXPECT_FLOAT_EQ(boxes[2].y, 60);
    EXPECT_NEAR(boxes[2].w, 2 * 10.4f, 1e-3);
    EXPECT_FLOAT_EQ(estimate.WrappedHeight(label, 60), 90);
}

TEST(FontTextMeasurer, WithoutFontsItEstimatesLikeTheEngine) {
    FontFiles missing;
    missing.regular = "/nonexistent/font.ttc";
    missing.bold = "/nonexistent/bold.ttc";
    // A separate library keeps the missing paths away from the shared one that other tests use.
    FontTextMeasurer measurer(std::make_shared<FontLibrary>(missing));
    EXPECT_FALSE(measurer.UsesFonts());
    EstimatingTextMeasurer estimate;
    Label label;
    label.text = "Estimated text that wraps 估計";
    EXPECT_FLOAT_EQ(measurer.WrappedHeight(label, 200), estimate.WrappedHeight(label, 200));
}

}  // namespace
}  // namespace quillora
