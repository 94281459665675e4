#include <gtest/gtest.h>

#include "tests/lesson/lesson_fixture.hpp"

namespace quillora {
namespace {

using testing::LessonScene;
using testing::SentenceSpec;

TEST(SentenceRows, DownloadTheirAudioWithTheMethodOverrideOnly) {
    LessonScene s;
    s.OpenAndLoad("Dialog", {{"One.", "Amy"}, {"Two.", "Ben"}});
    for (int i = 0; i < 2; ++i) {
        const auto r = s.http.RequestsTo("http://media.test/" + std::to_string(i) + ".mp3");
        ASSERT_EQ(r.size(), 1u);
        ASSERT_EQ(r[0].headers.size(), 1u);
        EXPECT_EQ(r[0].headers[0].name, "X-HTTP-Method-Override");
        EXPECT_EQ(r[0].headers[0].value, "GET");
        ASSERT_NE(s.Row(static_cast<std::size_t>(i)).source, nullptr);
        // Decoded whole into memory.
        EXPECT_NEAR(s.Row(static_cast<std::size_t>(i)).source->Clip()->Length(), 0.6, 0.1);
    }
}

TEST(SentenceRows, ATapBeforeTheAudioArrivesDoesNothingAndAfterwardsPlays) {
    LessonScene s;
    s.Serve("Story", {{"One."}, {"Two."}});
    s.http.Reply("http://media.test/1.mp3", FakeReply{200, s.mp3, "", 20});
    s.Open();
    s.Step(4);
    s.UI().SetSingleUI();
    s.Tap(*s.Rows()[0]);
    ASSERT_EQ(s.Ctrl().nowSentenceObj, s.Rows()[0]);
    s.Tap(*s.Rows()[1]);
    EXPECT_EQ(s.Ctrl().nowSentenceObj, s.Rows()[0]);
    EXPECT_TRUE(s.Row(0).source->IsPlaying());
    EXPECT_EQ(SoundPlayMgn::nowSource.lock(), s.Row(0).source);
    s.Step(20);
    s.Tap(*s.Rows()[1]);
    EXPECT_EQ(s.Ctrl().nowSentenceObj, s.Rows()[1]);
    EXPECT_TRUE(s.Row(1).source->IsPlaying());
    s.Step();
    // One sound at a time: the arbiter stopped row 0.
    EXPECT_FALSE(s.Row(0).source->IsPlaying());
}

TEST(SentenceRows, AFailedOrUndecodableDownloadLeavesTheRowSilentForGood) {
    LessonScene s;
    // A local file named by the reply is never read: only the app's own files are.
    s.Serve("Story", {{"One."},
                      {"Two."},
                      {"Three.", std::nullopt, 0, "none"},
                      {"Four.", std::nullopt, 0, "file:///etc/hostname"}});
    s.http.ReplyError("http://media.test/0.mp3", "connection refused");
    s.http.ReplyBytes("http://media.test/1.mp3", {'I', 'D', '3', 0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    s.Open();
    s.Step(6);
    s.UI().SetSingleUI();
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(s.Row(i).source, nullptr) << i;
        s.Tap(*s.Rows()[i]);
        EXPECT_EQ(s.Ctrl().nowSentenceObj, nullptr) << i;
    }
    EXPECT_EQ(SoundPlayMgn::nowSource.lock(), nullptr);
}

TEST(SentenceRows, HighlightRepaintsOnlyWhenTheCurrentRowChanges) {
    LessonScene s;
    s.OpenAndLoad("Story", {{"One.", "Amy"}, {"Two.", ""}});
    s.UI().SetSingleUI();
    Element& a = *s.Rows()[0];
    Element& b = *s.Rows()[1];
    const Color templateText = a.Child(1).GetLabel()->color;
    s.Tap(a);
    s.Step();
    EXPECT_EQ(a.GetImage()->color, LessonSentenceBtn::HighlightBackground);
    EXPECT_EQ(a.Child(0).GetLabel()->color, LessonSentenceBtn::HighlightText);
    EXPECT_EQ(a.Child(1).GetLabel()->color, LessonSentenceBtn::HighlightText);
    // A row that was never current keeps the template's colours.
    EXPECT_EQ(b.Child(1).GetLabel()->color, templateText);

    // Paint over the highlight: tapping the current row again does not repaint it.
    a.GetImage()->color = Color{1, 2, 3, 4};
    s.Tap(a);
    s.Step();
    EXPECT_EQ(a.GetImage()->color, (Color{1, 2, 3, 4}));
    EXPECT_TRUE(s.Row(0).source->IsPlaying());

    s.Tap(b);
    s.Step();
    EXPECT_EQ(a.GetImage()->color, LessonSentenceBtn::PlainBackground);
    EXPECT_EQ(a.Child(1).GetLabel()->color, LessonSentenceBtn::PlainText);
    EXPECT_EQ(b.GetImage()->color, LessonSentenceBtn::HighlightBackground);
    // Row b has no speaker: its hidden name label is left alone.
    EXPECT_FALSE(b.Child(0).Shown());
    EXPECT_NE(b.Child(0).GetLabel()->color, LessonSentenceBtn::HighlightText);
}

}  // namespace
}  // namespace quillora
