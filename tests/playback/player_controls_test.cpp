/*
 * Checks the arithmetic and drawing behind a player's controls: turning a scroll bar value into a
 * seek target, showing progress on a time line and swapping a button's picture. The seek functions
 * are called with plain numbers. The others use an engine just for its element tree and never step
 * it, so their effect must be there as soon as the call returns.
 */
#include "playback/player_controls.hpp"

#include <gtest/gtest.h>

#include "platform/core/element.hpp"
#include "tests/support/test_engine.hpp"

namespace quillora {
namespace {

struct SeekCase {
    const char* name;
    float value;
    float length;
    float seconds;
};

class SeekSecondsTest : public ::testing::TestWithParam<SeekCase> {};

// 0.999 of 10.5 is 10.4895 and gives 10, where rounding up would give 11. A length of 0 gives 0
// wherever the bar stands.
TEST_P(SeekSecondsTest, TruncatesTowardZero) {
    EXPECT_EQ(SeekSeconds(GetParam().value, GetParam().length), GetParam().seconds);
}

INSTANTIATE_TEST_SUITE_P(Players, SeekSecondsTest,
                         ::testing::Values(SeekCase{"NearTheEnd", 0.999f, 10.5f, 10.0f},
                                           SeekCase{"AtTheStart", 0.0f, 10.5f, 0.0f},
                                           SeekCase{"AtTheEnd", 1.0f, 42.7f, 42.0f},
                                           SeekCase{"NoLength", 0.5f, 0.0f, 0.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SeekMilliseconds, HalfOfAVideoAndTheWholeOfIt) {
    // Half of 61001 is 30500.5 and the fraction is dropped. The full value must return the length
    // itself, with no millisecond lost on the way through float.
    EXPECT_EQ(SeekMilliseconds(0.5f, 61001), 30500);
    EXPECT_EQ(SeekMilliseconds(1.0f, 61001), 61001);
    EXPECT_EQ(SeekMilliseconds(0.3f, 0), 0);
}

struct TimeLineParts {
    TimeLineParts() {
        Element& root = t->Root();
        Element& line = root.AddChild("Timeline");
        line.SetSizeDelta({600, 20});
        line.AddScrollBar();
        // The bar is a sibling of the line here, while AddPlayerParts makes it a child.
        // DrawTimeLine is given both elements, so it must not rely on their relation.
        Element& p = root.AddChild("Playbar");
        p.SetSizeDelta({0, 12});
        timeline = &line;
        playbar = &p;
    }
    testing::TestEngine t;
    // Both elements belong to the tree inside t, so these pointers are valid only while this
    // struct lives.
    Element* timeline;
    Element* playbar;
};

TEST(DrawTimeLine, AQuarterOfTheWayFillsAQuarterOfTheWidthAndKeepsTheHeight) {
    TimeLineParts parts;
    DrawTimeLine(*parts.timeline, *parts.playbar, 2.5f, 10.0f);
    EXPECT_FLOAT_EQ(parts.timeline->GetScrollBar()->Value(), 0.25f);
    EXPECT_FLOAT_EQ(parts.playbar->SizeDelta().x, 150.0f);
    EXPECT_FLOAT_EQ(parts.playbar->SizeDelta().y, 12.0f);
}

TEST(DrawTimeLine, NoLengthIsAnEmptyBarAndPastTheEndIsAFullOne) {
    TimeLineParts parts;
    DrawTimeLine(*parts.timeline, *parts.playbar, 3.0f, 0.0f);
    EXPECT_EQ(parts.timeline->GetScrollBar()->Value(), 0.0f);
    EXPECT_EQ(parts.playbar->SizeDelta().x, 0.0f);
    // 12 of 10 s would be 720 units wide; the share is held at 1, which gives 600.
    DrawTimeLine(*parts.timeline, *parts.playbar, 12.0f, 10.0f);
    EXPECT_FLOAT_EQ(parts.playbar->SizeDelta().x, 600.0f);
}

// The result tells whether the picture was changed: false without an image, false for the same
// name, true for a new one.
TEST(ShowPlayerPicture, AssignsOnlyWhenThePictureDiffers) {
    testing::TestEngine t;
    Element& button = t->Root().AddChild("Button");
    EXPECT_FALSE(ShowPlayerPicture(button, "play"));  // no image: nothing to change
    button.AddImage("play");
    EXPECT_FALSE(ShowPlayerPicture(button, "play"));
    EXPECT_TRUE(ShowPlayerPicture(button, "pause"));
    EXPECT_EQ(button.GetImage()->picture, "pause");
}

}  // namespace
}  // namespace quillora
