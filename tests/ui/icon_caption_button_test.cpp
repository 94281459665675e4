/*
 * Builds one icon-and-caption button under a test engine's root and compares the finished element
 * tree with the look it was built from. The button's own placement and fill come first, then its
 * children by index, because the icon must be child 0 and the caption child 1. The expected
 * numbers are the arguments passed in, so a change in how a Spot becomes anchors, size and
 * position fails here.
 */
#include <gtest/gtest.h>

#include "platform/core/element.hpp"
#include "tests/support/test_engine.hpp"
#include "ui/controls.hpp"

namespace quillora {
namespace {

TEST(IconCaptionButton, AFilledPanelWithItsIconFirstAndItsBoldCaptionWhereTheLookPutsThem) {
    testing::TestEngine t;
    ui::IconCaptionLook look;
    look.fill = style::BrandDeep;
    look.cornerRadius = 44;
    look.iconTint = style::Record;
    look.icon = {{0, 0.5f}, {52, 52}, {36, 0}};
    look.caption = {{1, 0.5f}, {250, 60}, {-30, 0}};
    look.fontSize = style::SmallFont;
    look.text = style::White;
    look.align = TextAlign::Center;
    Element& b = ui::IconCaptionButton(t->Root(), "Pill", {{0.5f, 1}, {360, 88}, {0, -274}}, "calendar",
                                       "PillIcon", "選擇其他日期", look);

    EXPECT_EQ(b.Name(), "Pill");
    EXPECT_EQ(b.AnchorMin(), (Vec2{0.5f, 1}));
    // No pivot is passed in: it must equal the anchor, so that -274 is the distance from the
    // root's top edge down to the button's top edge.
    EXPECT_EQ(b.Pivot(), (Vec2{0.5f, 1}));
    EXPECT_EQ(b.SizeDelta(), (Vec2{360, 88}));
    EXPECT_EQ(b.AnchoredPosition(), (Vec2{0, -274}));
    ASSERT_NE(b.GetImage(), nullptr);
    EXPECT_EQ(b.GetImage()->color, style::BrandDeep);
    EXPECT_EQ(b.GetImage()->cornerRadius, 44);

    // An ASSERT, because the lines below index both children.
    ASSERT_EQ(b.ChildCount(), 2u);
    Element& icon = b.Child(0);
    EXPECT_EQ(icon.Name(), "PillIcon");
    EXPECT_EQ(icon.AnchorMin(), (Vec2{0, 0.5f}));
    EXPECT_EQ(icon.SizeDelta(), (Vec2{52, 52}));
    EXPECT_EQ(icon.AnchoredPosition(), (Vec2{36, 0}));
    EXPECT_EQ(icon.GetImage()->picture, "calendar");
    EXPECT_EQ(icon.GetImage()->color, style::Record);

    Element& caption = b.Child(1);
    EXPECT_EQ(caption.Name(), "Caption");
    EXPECT_EQ(caption.AnchorMax(), (Vec2{1, 0.5f}));
    EXPECT_EQ(caption.SizeDelta(), (Vec2{250, 60}));
    EXPECT_EQ(caption.AnchoredPosition(), (Vec2{-30, 0}));
    const Label* label = caption.GetLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text, "選擇其他日期");
    EXPECT_EQ(label->fontSize, style::SmallFont);
    EXPECT_EQ(label->color, style::White);
    EXPECT_EQ(label->align, TextAlign::Center);
    EXPECT_TRUE(label->bold);
}

}  // namespace
}  // namespace quillora
