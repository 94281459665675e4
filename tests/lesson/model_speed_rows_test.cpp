// The rows' model audio at the learner's speed: slowed with its pitch kept, made once per row
// and speed, never started late over another sound or into a recording.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "lesson/lesson_slow_reading.hpp"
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

// A lesson with a slow reading: 6 s of it, the rows' codes in it as given (none: no code).
struct SlowReadingLesson {
    static constexpr const char* Reading = "http://media.test/slow.mp3";
    explicit SlowReadingLesson(std::vector<std::optional<std::pair<int, int>>> codes,
                               bool readingThere = true) {
        s.mp3 = testing::MakeMp3(1.2f);
        std::vector<testing::SentenceSpec> sentences;
        for (std::size_t i = 0; i < codes.size(); ++i)
            sentences.emplace_back("Line " + std::to_string(i) + ".", "Amy", static_cast<int>(i + 1));
        nlohmann::json module = LessonScene::ModuleReply("Dialog", sentences);
        module["data"]["slowAudio"] = Reading;
        for (std::size_t i = 0; i < codes.size(); ++i) {
            if (codes[i])
                module["data"]["sentences"][i]["timeCode_Slow"] = {{"begin", codes[i]->first},
                                                                   {"end", codes[i]->second}};
        }
        s.Serve("Dialog", sentences);
        s.http.ReplyText(s.Base() + "LessonModule/m1", module.dump());
        if (readingThere) {
            s.http.ReplyBytes(Reading, testing::MakeMp3(6.0f));
        } else {
            s.http.ReplyText(Reading, "no such file", 404);
        }
        s.Open();
        for (int i = 0; i < 60 && (s.Rows().size() != codes.size() || s.http.InFlight() > 0); ++i) s.Step();
        s.Step();
        ModelSpeedChoice::Choose(s.t->Files().DataDir(), ModelSpeed::ThreeQuarters);
    }
    // Taps row `i` and runs frames until it plays (at most 120); what it plays.
    std::shared_ptr<AudioClip> Play(std::size_t i) {
        s.Tap(*s.Rows()[i]);
        for (int n = 0; n < 120 && !s.Row(i).source->IsPlaying(); ++n) s.Step();
        return s.Row(i).source->IsPlaying() ? s.Row(i).source->Clip() : nullptr;
    }
    std::size_t ReadingRequests() { return s.http.RequestsTo(Reading).size(); }
    LessonScene s;
};

TEST(ModelSpeedRows, AtThreeQuartersARowPlaysItsSpanOfTheLessonsSlowReading) {
    SlowReadingLesson l({std::pair{200, 1900}, std::pair{2400, 4150}});
    EXPECT_EQ(l.ReadingRequests(), 0u) << "downloaded before anyone slowed the model";
    const auto first = l.Play(0);
    ASSERT_TRUE(first);
    EXPECT_NEAR(first->Length(), 1.7, 0.001) << "not the sentence's span of the reading";
    const auto second = l.Play(1);
    ASSERT_TRUE(second);
    EXPECT_NEAR(second->Length(), 1.75, 0.001);
    EXPECT_EQ(l.ReadingRequests(), 1u) << "the reading is downloaded once for every row";
    l.s.Step(60);
    EXPECT_EQ(l.Play(0), first) << "a row's span is made once";
    auto& clips = *l.s.Find("SlowedClips").GetComponent<SlowedClips>();
    EXPECT_EQ(clips.Held(), 0u) << "nothing was stretched";
    // 0.5× is no reading of the service's: the sentence is stretched.
    ModelSpeedChoice::Choose(l.s.t->Files().DataDir(), ModelSpeed::Half);
    l.s.Step(60);
    const auto half = l.Play(0);
    ASSERT_TRUE(half);
    EXPECT_NEAR(half->Length(), l.s.Row(0).ModelClip()->Length() * 2, 0.05);
}

TEST(ModelSpeedRows, ARowWithoutAUsableSlowCodeOrAReadingThatCannotBeHadIsStretched) {
    // No code; reversed; past the reading's end; overlapping the next one (both left out).
    SlowReadingLesson l({std::nullopt, std::pair{3000, 2000}, std::pair{5000, 9000}, std::pair{100, 1500},
                         std::pair{1400, 2000}});
    for (std::size_t row = 0; row < 5; ++row) {
        const auto model = l.s.Row(row).ModelClip();
        const auto played = l.Play(row);
        ASSERT_TRUE(played) << row;
        EXPECT_NEAR(played->Length(), model->Length() / 0.75, 0.05) << "row " << row;
        l.s.Step(60);
    }
    SlowReadingLesson missing({std::pair{200, 1900}}, false);
    const auto played = missing.Play(0);
    ASSERT_TRUE(played);
    EXPECT_NEAR(played->Length(), missing.s.Row(0).ModelClip()->Length() / 0.75, 0.05);
    missing.s.Step(60);
    missing.Play(0);
    EXPECT_EQ(missing.ReadingRequests(), 1u) << "a reading that failed is not asked for again and again";
}

// A module that arrives again while the previous one's reading is on its way: the rows play the
// new reading by the new codes, and the old reply, when it comes, lands nowhere.
TEST(ModelSpeedRows, AReadingStillOnItsWayGivesWayToTheNextModules) {
    SlowReadingLesson l({std::pair{200, 1900}});
    l.s.http.Reply(SlowReadingLesson::Reading, FakeReply{200, testing::MakeMp3(6.0f), "", 20});
    auto& reading = *l.s.Find("LessonSlowReading").GetComponent<LessonSlowReading>();
    l.s.Tap(*l.s.Rows()[0]);
    l.s.Step(2);
    ASSERT_EQ(l.ReadingRequests(), 1u);
    LessonDetail next = *l.s.Root().LessonInfo;
    const std::string other = "http://media.test/slow-2.mp3";
    next.data->slowAudio = other;
    (*next.data->sentences)[0].timeCode_Slow->begin = 1000;
    (*next.data->sentences)[0].timeCode_Slow->end = 2250;
    l.s.http.ReplyBytes(other, testing::MakeMp3(6.0f));
    reading.LessonLoaded(next);
    l.s.Step(40);  // the first reply arrives meanwhile
    const auto played = l.Play(0);
    ASSERT_TRUE(played);
    EXPECT_NEAR(played->Length(), 1.25, 0.001) << "not the new module's span";
    EXPECT_EQ(l.s.http.RequestsTo(other).size(), 1u);
}

}  // namespace
}  // namespace quillora
