// The rows' model audio at the learner's speed: slowed with its pitch kept, made once per row
// and speed, never started late over another sound or into a recording.
#include <gtest/gtest.h>

#include "playback/model_speed.hpp"
#include "playback/slowed_clips.hpp"
#include "tests/lesson/lesson_fixture.hpp"

namespace quillora {
namespace {

using testing::LessonScene;

struct SlowRows {
    explicit SlowRows(ModelSpeed speed, std::optional<WavData> voice = std::nullopt) : s(std::move(voice)) {
        s.mp3 = testing::MakeMp3(1.2f);
        s.OpenAndLoad("Dialog", {{"One.", "Amy", 1}, {"Two.", "Ben", 2}, {"Three.", "Amy", 3}});
        ModelSpeedChoice::Choose(s.t->Files().DataDir(), speed);
    }
    SlowedClips& Clips() { return *s.Find("SlowedClips").GetComponent<SlowedClips>(); }
    std::shared_ptr<AudioClip> Playing(std::size_t row) { return s.Row(row).source->Clip(); }
    // Frames until the slowed copies are made (at most `frames`).
    int Settle(int frames = 300) {
        int n = 0;
        for (; Clips().Pending() > 0 && n < frames; ++n) s.Step();
        return n;
    }
    LessonScene s;
};

TEST(ModelSpeedRows, AtThreeQuartersARowPlaysASlowedCopyMadeOnceThenGoesBackToItsSentence) {
    SlowRows r(ModelSpeed::ThreeQuarters);
    const auto model = r.s.Row(0).ModelClip();
    ASSERT_TRUE(model);
    r.s.Tap(*r.s.Rows()[0]);
    r.Settle();
    r.s.Step();
    ASSERT_TRUE(r.s.Row(0).source->IsPlaying());
    const auto slowed = r.Playing(0);
    EXPECT_NE(slowed, model);
    EXPECT_NEAR(slowed->Length(), model->Length() / 0.75, 0.05);
    EXPECT_EQ(r.s.Ctrl().nowSentenceObj, r.s.Rows()[0]);
    EXPECT_EQ(r.s.Row(0).ModelClip(), model) << "the row's sentence is still the recorded one";
    // Played to its end, the row holds its sentence again; the copy stays with the slowed clips.
    r.s.Step(60);
    EXPECT_FALSE(r.s.Row(0).source->IsPlaying());
    EXPECT_EQ(r.Playing(0), model);
    EXPECT_EQ(r.Clips().Held(), 1u);
    // A second tap plays the same copy in the frame of the tap.
    r.s.Tap(*r.s.Rows()[0]);
    EXPECT_TRUE(r.s.Row(0).source->IsPlaying());
    EXPECT_EQ(r.Playing(0), slowed);
    EXPECT_EQ(r.Clips().Pending(), 0u);
    EXPECT_EQ(r.Clips().Held(), 1u);
}

TEST(ModelSpeedRows, AtOneTimesARowPlaysAsRecordedInTheFrameOfTheTap) {
    SlowRows r(ModelSpeed::Normal);
    const auto model = r.s.Row(1).ModelClip();
    r.s.Tap(*r.s.Rows()[1]);
    EXPECT_TRUE(r.s.Row(1).source->IsPlaying());
    EXPECT_EQ(r.Playing(1), model);
    EXPECT_EQ(r.Clips().Held(), 0u);
}

TEST(ModelSpeedRows, ARowStillBeingSlowedGivesWayToWhatTheLearnerDidMeanwhile) {
    // Another row tapped after it.
    {
        SlowRows r(ModelSpeed::Half);
        r.Clips().FrameWork = std::chrono::microseconds(0);
        r.s.Tap(*r.s.Rows()[0]);
        EXPECT_FALSE(r.s.Row(0).source->IsPlaying()) << "the copy cannot be made in one frame here";
        ModelSpeedChoice::Choose(r.s.t->Files().DataDir(), ModelSpeed::Normal);
        r.s.Tap(*r.s.Rows()[1]);
        EXPECT_TRUE(r.s.Row(1).source->IsPlaying());
        EXPECT_GT(r.Settle(), 0);
        r.s.Step();
        EXPECT_FALSE(r.s.Row(0).source->IsPlaying()) << "the first row started late over the second";
        EXPECT_TRUE(r.s.Row(1).source->IsPlaying());
    }
    // A recording started on the single-sentence panel.
    {
        SlowRows r(ModelSpeed::Half, testing::Voice(6));
        r.s.Tap("SetSingleUIBtn");
        r.Clips().FrameWork = std::chrono::microseconds(0);
        r.s.Tap(*r.s.Rows()[2]);
        r.s.Tap("SingleRecordStart");
        ASSERT_TRUE(r.s.t->Mic().IsRecording());
        EXPECT_GT(r.Settle(), 0);
        r.s.Step(2);
        EXPECT_FALSE(r.s.Row(2).source->IsPlaying()) << "the model played into the recording";
    }
}

TEST(ModelSpeedRows, TheControlIsInTheTitleBarAndTheRowsFollowItsChoice) {
    SlowRows r(ModelSpeed::Normal);
    Element& control = r.s.Find("ModelSpeedBtn");
    EXPECT_TRUE(control.ActiveInTree());
    const Rect bar = r.s.Find("SystemTitle").ScreenRect();
    const Rect c = control.ScreenRect();
    EXPECT_GE(c.y, bar.y);
    EXPECT_LE(c.y + c.h, bar.y + bar.h);
    // Clear of the 中 toggle at the bar's end.
    EXPECT_LE(c.x + c.w, r.s.Find("LessonTranslationBtn").ScreenRect().x + 0.5f);
    r.s.Tap(control);  // 1× → 0.75×
    EXPECT_EQ(ModelSpeedChoice::Current(r.s.t->Files().DataDir()), ModelSpeed::ThreeQuarters);
    const auto model = r.s.Row(0).ModelClip();
    r.s.Tap(*r.s.Rows()[0]);
    r.Settle();
    r.s.Step();
    EXPECT_NEAR(r.Playing(0)->Length(), model->Length() / 0.75, 0.05);
    // The key = goes back to 1×.
    r.s.t->Keys().Press(Key::Equals);
    r.s.Step();
    r.s.Tap(*r.s.Rows()[0]);
    EXPECT_EQ(r.Playing(0), model);
}

}  // namespace
}  // namespace quillora
