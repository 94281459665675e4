// The model audio's speed: the control, the choice kept across restarts, and the slowed copies.
#include "playback/model_speed.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "app/learner_settings.hpp"
#include "platform/audio/time_stretch.hpp"
#include "playback/slowed_clips.hpp"
#include "tests/support/test_engine.hpp"
#include "ui/style.hpp"

namespace quillora {
namespace {

using testing::TestEngine;

std::shared_ptr<AudioClip> Tone(double seconds, int rate = 16000) {
    const int frames = static_cast<int>(seconds * rate);
    auto clip = AudioClip::Create("tone", frames, 1, rate);
    std::vector<float> v(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i)
        v[static_cast<std::size_t>(i)] =
            0.4f * static_cast<float>(std::sin(2 * std::numbers::pi * 220 * i / rate));
    clip->SetData(v, 0);
    return clip;
}

// Asks the slowed clips for copies the way a player does, and keeps what it got.
struct Asker : ComponentOf<Asker> {
    static constexpr std::string_view ComponentName = "Asker";
    Ref<SlowedClips> Clips{this, "Clips"};
    std::vector<std::shared_ptr<AudioClip>> got;
    int answers = 0;
    Task<> Ask(std::string key, std::shared_ptr<AudioClip> clip, double speed) {
        got.push_back(co_await Clips->At(std::move(key), std::move(clip), speed));
        ++answers;
    }
};

struct Screen {
    Screen() {
        ModelSpeedChoice::ResetForTests();
        Element& bar = t->Root().AddChild("Bar");
        bar.SetAnchors({0, 1}, {1, 1});
        bar.SetPivot({0.5f, 1});
        bar.SetSizeDelta({0, 112});
        const ModelSpeedPart part = BuildModelSpeed(t->Root(), bar, 100, budget);
        button = &part.button;
        clips = &part.clips;
        asker = &t->Root().AddChild("Player").AddComponent<Asker>();
        asker->Clips = *clips;
        t.Step();
    }
    ~Screen() { ModelSpeedChoice::ResetForTests(); }
    void Ask(const std::string& key, const std::shared_ptr<AudioClip>& clip, double speed) {
        asker->StartTask(asker->Ask(key, clip, speed));
    }
    // Frames until every answer is in (at most `frames`); the frames it took.
    int Settle(int frames = 300) {
        int n = 0;
        while (clips->Pending() > 0 && n < frames) {
            t.Step();
            ++n;
        }
        t.Step();
        return n;
    }
    void Tap() {
        const Rect r = t->Root().Find("ModelSpeedBtn")->ScreenRect();
        t->Input().Tap({r.x + r.w / 2, r.y + r.h / 2});
        t.Step();
    }
    std::string Shown() { return t->Root().Find("ModelSpeedCaption")->GetLabel()->text; }

    std::shared_ptr<ClipBudget> budget = std::make_shared<ClipBudget>(std::size_t{8} << 20);
    TestEngine t;
    ModelSpeedBtn* button = nullptr;
    SlowedClips* clips = nullptr;
    Asker* asker = nullptr;
};

TEST(ModelSpeed, ATapGoesRoundTheThreeSpeedsAndTheKeysStepAndStopAtTheEnds) {
    Screen s;
    EXPECT_EQ(s.Shown(), "1×");
    std::vector<std::string> seen;
    for (int i = 0; i < 3; ++i) {
        s.Tap();
        seen.push_back(s.Shown());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"0.75×", "0.5×", "1×"}));
    struct Press {
        Key key;
        const char* shown;
    };
    for (const Press& p : {Press{Key::Minus, "0.75×"}, Press{Key::Minus, "0.5×"}, Press{Key::Minus, "0.5×"},
                           Press{Key::Equals, "0.75×"}, Press{Key::Equals, "1×"}, Press{Key::Equals, "1×"}}) {
        s.t->Keys().Press(p.key);
        s.t.Step();
        EXPECT_EQ(s.Shown(), p.shown) << KeyName(p.key);
        EXPECT_EQ(s.t->LastTapReceiver(), "Bar/ModelSpeedBtn");
    }
    // Slowed, the pill is the white one.
    s.Tap();
    EXPECT_EQ(s.t->Root().Find("ModelSpeedPill")->GetImage()->color, style::ToggleOn);
    s.Tap();
    s.Tap();
    EXPECT_EQ(s.t->Root().Find("ModelSpeedPill")->GetImage()->color, style::ToggleOff);
}

TEST(ModelSpeed, TheChoiceOutlastsARestartAndAStrangeValueIsNoChoice) {
    testing::TempDir data;
    {
        Screen s;
        EXPECT_EQ(ModelSpeedChoice::Current(s.t->Files().DataDir()), ModelSpeed::Normal);
        s.Tap();
        s.Tap();
        EXPECT_EQ(LearnerSettings::Read(s.t->Files().DataDir(), ModelSpeedChoice::SettingKey), "0.5");
        // A restart: the process forgets, the data directory remembers.
        const auto dir = s.t->Files().DataDir();
        ModelSpeedChoice::ResetForTests();
        EXPECT_EQ(ModelSpeedChoice::Current(dir), ModelSpeed::Half);
        s.t.Step();
        EXPECT_EQ(s.Shown(), "0.5×");
        ASSERT_TRUE(LearnerSettings::Write(dir, ModelSpeedChoice::SettingKey, "0.3"));
        ModelSpeedChoice::ResetForTests();
        EXPECT_EQ(ModelSpeedChoice::Current(dir), ModelSpeed::Normal);
    }
    for (const auto& [text, speed] : std::vector<std::pair<std::string, ModelSpeed>>{
             {"1", ModelSpeed::Normal}, {"0.75", ModelSpeed::ThreeQuarters}, {"0.5", ModelSpeed::Half}})
        EXPECT_EQ(ModelSpeedChoice::FromSettingText(text), speed);
    for (const char* text : {"", "0.750", "fast", "2"})
        EXPECT_EQ(ModelSpeedChoice::FromSettingText(text), std::nullopt) << text;
}

TEST(SlowedClips, ACopyIsMadeOncePerClipAndSpeedAndTheClipItselfPlaysAt1) {
    Screen s;
    // No time to spare in a frame: each frame does one block of the work.
    s.clips->FrameWork = std::chrono::microseconds(0);
    const auto clip = Tone(3.0);
    s.Ask("http://media.test/0.mp3", clip, 0.75);
    EXPECT_EQ(s.asker->answers, 0) << "the whole copy was made in one frame";
    EXPECT_EQ(TimeStretcher::Pending(), 1u);
    EXPECT_GT(s.Settle(), 10) << "the work was not spread over frames";
    ASSERT_EQ(s.asker->answers, 1);
    const auto slowed = s.asker->got[0];
    ASSERT_TRUE(slowed);
    EXPECT_NEAR(slowed->Samples(), clip->Samples() / 0.75, clip->Samples() * 0.03);
    EXPECT_EQ(TimeStretcher::Pending(), 0u);

    // Asked again, at once: the same copy, no new work.
    s.Ask("http://media.test/0.mp3", clip, 0.75);
    EXPECT_EQ(s.asker->answers, 2);
    EXPECT_EQ(s.asker->got[1], slowed);
    EXPECT_EQ(s.clips->Ready("http://media.test/0.mp3", *clip, 0.75), slowed);
    // The same address downloaded anew (another clip object, the same sound) finds it too.
    s.Ask("http://media.test/0.mp3", Tone(3.0), 0.75);
    EXPECT_EQ(s.asker->got[2], slowed);
    // Another speed is another copy; 1× is the clip itself, made of nothing.
    s.Ask("http://media.test/0.mp3", clip, 1.0);
    EXPECT_EQ(s.asker->got[3], clip);
    s.Ask("http://media.test/0.mp3", clip, 0.5);
    s.Settle();
    ASSERT_EQ(s.asker->answers, 5);
    EXPECT_NEAR(s.asker->got[4]->Samples(), clip->Samples() * 2.0, clip->Samples() * 0.03);
    // Other audio at the same address (a longer clip) is not taken for the old one.
    s.Ask("http://media.test/0.mp3", Tone(2.0), 0.75);
    s.Settle();
    EXPECT_NE(s.asker->got[5], slowed);
    EXPECT_EQ(s.clips->Held(), 3u);
    EXPECT_EQ(s.clips->HeldBytes(), s.budget->Used()) << "the copies are held in the screen's budget";
}

TEST(SlowedClips, CopiesStayWithinTheirPartOfTheBudgetAndTheOldestUnplayedGoesFirst) {
    Screen s;
    // 3 s of 16 kHz slowed to 0.5 is 6 s: 192 000 bytes. The copies may hold half of 500 000.
    s.clips->Budget = std::make_shared<ClipBudget>(500000);
    const auto a = Tone(3.0), b = Tone(3.0), c = Tone(3.0);
    s.Ask("a", a, 0.5);
    s.Settle();
    auto held = s.asker->got[0];  // as a source playing it would hold it
    s.Ask("b", b, 0.5);
    s.Settle();
    EXPECT_EQ(s.clips->Held(), 1u) << "two do not fit, and a copy in use stays";
    EXPECT_FALSE(s.asker->got[1]) << "no room: the player plays the clip as recorded";
    held.reset();
    s.asker->got.clear();
    s.Ask("b", b, 0.5);
    s.Settle();
    ASSERT_TRUE(s.asker->got[0]);
    EXPECT_EQ(s.clips->Ready("a", *a, 0.5), nullptr) << "the oldest copy nobody plays stayed";
    s.asker->got.clear();  // b has played: nobody holds it now
    s.Ask("c", c, 0.5);
    s.Settle();
    EXPECT_EQ(s.clips->Ready("b", *b, 0.5), nullptr);
    EXPECT_EQ(s.clips->Held(), 1u);
    EXPECT_LE(s.clips->HeldBytes(), 250000u);
    // A copy larger than the whole part is never made.
    s.asker->got.clear();
    s.Ask("long", Tone(10.0), 0.5);
    s.Settle();
    EXPECT_FALSE(s.asker->got[0]);
    EXPECT_TRUE(s.clips->Ready("c", *c, 0.5)) << "a copy that can never fit did not push the others out";
}

}  // namespace
}  // namespace quillora
