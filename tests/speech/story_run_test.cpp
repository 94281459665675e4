#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "app/system_ui.hpp"
#include "guide/first_help_ctrl.hpp"
#include "lesson/option_widgets.hpp"
#include "platform/audio/audio_clip.hpp"
#include "playback/compare_btn.hpp"
#include "playback/model_speed.hpp"
#include "playback/slowed_clips.hpp"
#include "speech/record_indicators.hpp"
#include "speech/score_feedback.hpp"
#include "speech/story_record_ui_root.hpp"
#include "speech/voice_scoring.hpp"
#include "tests/lesson/lesson_fixture.hpp"
#include "tests/support/compare_listener.hpp"
#include "tests/support/losable_microphone.hpp"
#include "tests/support/mp3_fixture.hpp"

namespace quillora {
namespace {

using nlohmann::json;
using testing::LessonScene;
using testing::LosableMicrophone;
using testing::SentenceSpec;
using testing::Voice;

// A step of a run as the learner sees it: the step element shown, and the current row.
struct Phase {
    std::string step;
    int row;
    // Consecutive frames spent in this step on this row; 60 is 2 s.
    int frames;
    friend bool operator==(const Phase&, const Phase&) = default;
    // Lets a failed comparison print readable phases, such as SoundRecord@1 90.
    friend std::ostream& operator<<(std::ostream& o, const Phase& p) {
        return o << p.step << "@" << p.row << " " << p.frames;
    }
};

// A run on a loaded lesson whose rows' model audio lasts exactly the given seconds (rows whose
// audio failed have none), with a scorer that answers every sentence.
struct StoryRun {
    StoryRun(const std::vector<SentenceSpec>& sentences, const std::vector<float>& seconds,
             const std::string& type = "Dialog", std::unique_ptr<Microphone> mic = nullptr)
        : s(mic ? std::move(mic) : std::make_unique<WavFileMicrophone>(Voice(60))) {
        s.OpenAndLoad(type, sentences);
        ers = Endpoints::Current().ersUrl;
        for (std::size_t i = 0; i < seconds.size(); ++i) {
            const int samples = static_cast<int>(seconds[i] * 8000);
            if (s.Row(i).source)
                s.Row(i).source->SetClip(AudioClip::Create("model" + std::to_string(i), samples, 1, 8000));
        }
        for (const auto& sentence : sentences) {
            Score(sentence.text,
                  R"({"Id":"r)" + std::to_string(sentence.no) + R"(","Score":81,"WordScores":[80]})");
        }
    }
    StoryRecordUIRoot& Driver() { return *s.Find("StoryRecordUIRoot").GetComponent<StoryRecordUIRoot>(); }
    StoryAudioRoot& Player() { return *s.Find("StoryRecordResultRoot").GetComponent<StoryAudioRoot>(); }
    bool Shown(const char* name) { return s.Find(name).ActiveInTree(); }
    // Role-play as the character of button i, chosen as the learner does.
    void PlayAs(int i) {
        s.Tap("OptionCharactorBtn");
        s.Step(12);
        s.Tap("OptionMenuBBtnObj#" + std::to_string(i));
    }
    std::string StepShown() {
        for (const char* n : {"StoryRecordResultRoot", "SoundRecord", "StorySaveFailed", "RecordCountDownUI",
                              "ListenSentence", "RestForNext", "ToStartPractice"}) {
            if (Shown(n)) return n;
        }
        return "none";
    }
    // Taps the start control and runs frame by frame until the result panel shows.
    std::vector<Phase> Run(int maxFrames = 3000) {
        s.Tap("ToStartPractice");
        std::vector<Phase> phases;
        for (int frame = 0; frame < maxFrames; ++frame) {
            if (frame > 0) s.Step();
            const std::string step = StepShown();
            const int row = s.Ctrl().nowSentenceNum;
            if (!phases.empty() && phases.back().step == step && phases.back().row == row) {
                ++phases.back().frames;
            } else {
                phases.push_back({step, row, 1});
            }
            if (step == "StoryRecordResultRoot") break;
        }
        return phases;
    }
    void Score(const std::string& text, const std::string& body, long status = 200, int delay = 1) {
        s.http.Reply(ScoringAddress(ers, text),
                     FakeReply{status, std::vector<std::uint8_t>(body.begin(), body.end()), "", delay});
    }
    std::vector<FakeHttp::Recorded> Scorings() {
        std::vector<FakeHttp::Recorded> out;
        for (const auto& r : s.http.Requests()) {
            if (r.url.rfind(ers + "ERS?stext=", 0) == 0) out.push_back(r);
        }
        return out;
    }
    std::string RecordUrl(int no) {
        return s.Base() + "LessonModule/m1/Sentences/" + std::to_string(no) + "/ERS";
    }
    std::vector<json> Records() {
        std::vector<json> out;
        for (const auto& r : s.http.Requests()) {
            if (r.url.find("/Sentences/") != std::string::npos) {
                json j = json::parse(r.BodyText());
                j["url"] = r.url;
                out.push_back(j);
            }
        }
        return out;
    }
    std::filesystem::path File(int row) {
        return s.t->Files().CacheDir() / (std::to_string(row) + "temp.wav");
    }
    // Samples in a recording file (its size less the header, two bytes a sample), or -1.
    long FileSamples(int row) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(File(row), ec);
        return ec ? -1 : static_cast<long>((size - 44) / 2);
    }

    LessonScene s;
    std::string ers;
};

std::vector<SentenceSpec> Lines(const std::vector<std::string>& speakers) {
    std::vector<SentenceSpec> out;
    for (std::size_t i = 0; i < speakers.size(); ++i) {
        // Numbers start at 10, so row 1 has number 11 and a row index used in place of a sentence
        // number shows up in the address.
        out.emplace_back("Line " + std::to_string(i) + ".", speakers[i], static_cast<int>(10 + i));
    }
    return out;
}

TEST(StoryRun, EachRowIsHeardCountedDownRecordedAndRestedToTheFrame) {
    StoryRun r(
        {{"It's two.", std::nullopt, 1}, {"Four seconds.", std::nullopt, 2}, {"Three.", std::nullopt, 3}},
        {2, 4, 3}, "Story");
    r.s.Tap("SetStoryUIBtn");
    EXPECT_EQ(r.StepShown(), "ToStartPractice");
    EXPECT_FALSE(r.Shown("SentenseMask"));
    const auto phases = r.Run();
    // With a 2 s model, row 0 is 60 frames of listening, 90 of count-down and 90 of recording,
    // since a take lasts 1.5 times its model: 4 s gives 180 and 3 s gives 135. The rest of 60
    // frames already belongs to the next row. After the last take there is one frame with no step
    // shown before the result panel.
    const std::vector<Phase> expected = {
        {"ListenSentence", 0, 60},      {"RecordCountDownUI", 0, 90}, {"SoundRecord", 0, 90},
        {"RestForNext", 1, 60},         {"ListenSentence", 1, 120},   {"RecordCountDownUI", 1, 90},
        {"SoundRecord", 1, 180},        {"RestForNext", 2, 60},       {"ListenSentence", 2, 90},
        {"RecordCountDownUI", 2, 90},   {"SoundRecord", 2, 135},      {"none", 2, 1},
        {"StoryRecordResultRoot", 2, 1}};
    EXPECT_EQ(phases, expected);
    EXPECT_EQ(r.Driver().recordNum, (std::vector<int>{0, 1, 2}));
    // Each recording is 1.5 × its model, cut on the frame clock (within a sample of rounding).
    EXPECT_NEAR(r.FileSamples(0), 24000, 1);
    EXPECT_NEAR(r.FileSamples(1), 48000, 1);
    EXPECT_NEAR(r.FileSamples(2), 36000, 1);
    EXPECT_FALSE(r.s.microphone->IsRecording());
    EXPECT_FALSE(r.Shown("SentenseMask"));

    // Every recording scored once and reported once, for its own sentence.
    r.s.Step(10);
    const auto scorings = r.Scorings();
    ASSERT_EQ(scorings.size(), 3u);
    EXPECT_EQ(scorings[0].url, ScoringAddress(r.ers, "It's two."));
    EXPECT_EQ(scorings[2].url, ScoringAddress(r.ers, "Three."));
    // The scorer gets the complete file, header included: 6 s at 8000 samples, two bytes each.
    EXPECT_EQ(scorings[1].body->size(), 44u + 2 * 48000u);
    const auto records = r.Records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0]["url"], r.RecordUrl(1));
    EXPECT_EQ(records[1]["text"], "Four seconds.");
    EXPECT_EQ(records[2]["id"], "r3");

    // The player counts the run's recordings, from the first one.
    EXPECT_TRUE(r.Player().isAudioLoad);
    EXPECT_EQ(r.s.Find("NumText").GetLabel()->text, "1/3");
    EXPECT_NEAR(r.Player().source->Clip()->Samples(), 24000, 1);
}

// At 0.5× the run plays each row's slowed model, the next row's copy made meanwhile, and records
// for 1.5 × the slowed length.
TEST(StoryRun, AtHalfSpeedTheListeningAndTheRecordingFollowTheSlowedModel) {
    StoryRun r({{"It's two.", std::nullopt, 1}, {"Three.", std::nullopt, 2}}, {2, 3}, "Story");
    ModelSpeedChoice::Choose(r.s.t->Files().DataDir(), ModelSpeed::Half);
    auto& clips = *r.s.Find("SlowedClips").GetComponent<SlowedClips>();
    const auto first = r.s.Row(0).ModelClip();
    const auto second = r.s.Row(1).ModelClip();
    r.s.Tap("SetStoryUIBtn");
    const auto phases = r.Run();
    std::map<std::pair<std::string, int>, int> frames;
    for (const Phase& p : phases) frames[{p.step, p.row}] += p.frames;
    const auto framesOf = [&frames](const char* step, int row) { return frames[{step, row}]; };
    const auto slowFirst = clips.Ready("http://media.test/0.mp3", *first, 0.5);
    const auto slowSecond = clips.Ready("http://media.test/1.mp3", *second, 0.5);
    ASSERT_TRUE(slowFirst && slowSecond);
    EXPECT_NEAR(slowFirst->Length(), 4.0, 0.1);
    EXPECT_NEAR(slowSecond->Length(), 6.0, 0.1);
    // Listening lasts the slowed model (and the frames its copy took to make, the first row's
    // only: the second's was made while the first played).
    EXPECT_NEAR(framesOf("ListenSentence", 0), slowFirst->Length() * 30, 4);
    EXPECT_NEAR(framesOf("ListenSentence", 1), slowSecond->Length() * 30, 1);
    // The recording is 1.5 × what the learner heard, cut on the frame clock.
    constexpr double FrameSamples = 8000.0 / 30;
    EXPECT_NEAR(r.FileSamples(0), 1.5 * slowFirst->Length() * 8000, FrameSamples + 1);
    EXPECT_NEAR(r.FileSamples(1), 1.5 * slowSecond->Length() * 8000, FrameSamples + 1);
    EXPECT_NEAR(framesOf("SoundRecord", 1), 1.5 * slowSecond->Length() * 30, 1);
    // Once played, each row holds its recorded sentence again.
    EXPECT_EQ(r.s.Row(0).source->Clip(), first);
    EXPECT_EQ(r.s.Row(1).source->Clip(), second);
}

TEST(StoryRun, RolePlayRecordsOnlyTheLearnersLinesAndPausesAfterTheOthers) {
    StoryRun r(Lines({"A", "B", "A", "B"}), {2, 2, 2, 2});
    r.PlayAs(1);
    ASSERT_EQ(r.s.Ctrl().CharactorName, "B");
    const auto phases = r.Run();
    // B is the learner, so rows 0 and 2 are only heard. After such a row the run moves straight to
    // the next one and pauses there for 30 frames with the listening step still up, which makes
    // row 1 last 30 + 60 = 90. Row 2 follows a recorded row, so the rest takes the place of that
    // pause and it lasts 60.
    const std::vector<Phase> expected = {{"ListenSentence", 0, 60},      {"ListenSentence", 1, 90},
                                         {"RecordCountDownUI", 1, 90},   {"SoundRecord", 1, 90},
                                         {"RestForNext", 2, 60},         {"ListenSentence", 2, 60},
                                         {"ListenSentence", 3, 90},      {"RecordCountDownUI", 3, 90},
                                         {"SoundRecord", 3, 90},         {"none", 3, 1},
                                         {"StoryRecordResultRoot", 3, 1}};
    EXPECT_EQ(phases, expected);
    EXPECT_EQ(r.Driver().recordNum, (std::vector<int>{1, 3}));
    // No take was made for another speaker's row, so no file exists.
    EXPECT_EQ(r.FileSamples(0), -1);
    EXPECT_NEAR(r.FileSamples(3), 24000, 1);
    r.s.Step(10);
    ASSERT_EQ(r.Records().size(), 2u);
    // Rows 1 and 3 carry the sentence numbers 11 and 13.
    EXPECT_EQ(r.Records()[0]["url"], r.RecordUrl(11));
    EXPECT_EQ(r.Records()[1]["url"], r.RecordUrl(13));
    EXPECT_EQ(r.s.Find("NumText").GetLabel()->text, "1/2");
    EXPECT_NEAR(r.Player().source->Clip()->Samples(), 24000, 1);
}

TEST(StoryRun, ALastLineOfAnotherSpeakerFinishesAsSoonAsItsAudioEnds) {
    StoryRun r(Lines({"A", "B", "A"}), {2, 2, 2});
    r.PlayAs(1);
    const auto phases = r.Run();
    // Nothing comes after row 2, so there is neither the 30-frame pause nor the empty frame that
    // follows a recording.
    const std::vector<Phase> expected = {{"ListenSentence", 0, 60},      {"ListenSentence", 1, 90},
                                         {"RecordCountDownUI", 1, 90},   {"SoundRecord", 1, 90},
                                         {"RestForNext", 2, 60},         {"ListenSentence", 2, 60},
                                         {"StoryRecordResultRoot", 2, 1}};
    EXPECT_EQ(phases, expected);
    EXPECT_FALSE(r.Shown("ListenSentence"));
}

TEST(StoryRun, ASpeakerNameInAnotherLetterCaseIsAnotherSpeaker) {
    StoryRun r(Lines({"A", "B"}), {1, 1});
    // The menu offers only names found in the lesson, so the lower-case name is set directly and
    // the panels are switched by hand.
    r.s.Ctrl().SetCharactor("b");
    r.s.Find("OptionMenuA").Hide();
    r.s.Find("StoryRecordUIRoot").Show();
    const auto phases = r.Run();
    // No row matches, so each is only heard: 30 frames for row 0, then the 30-frame pause plus 30
    // of audio for row 1.
    const std::vector<Phase> expected = {
        {"ListenSentence", 0, 30}, {"ListenSentence", 1, 60}, {"StoryRecordResultRoot", 1, 1}};
    EXPECT_EQ(phases, expected);
    EXPECT_TRUE(r.Driver().recordNum.empty());
    EXPECT_TRUE(r.Scorings().empty());
    // Nothing recorded: the player stays as the scene made it.
    r.s.Step(3);
    EXPECT_FALSE(r.Player().isAudioLoad);
}

TEST(StoryRun, AScoringReplyTwoRowsLateReportsItsOwnSentence) {
    StoryRun r(Lines({"A", "A", "A"}), {1, 1, 1});
    // Row 0's recording ends at frame 165; its reply arrives 14 s later, while row 2 is being
    // recorded (frames 570 to 615).
    r.Score("Line 0.", R"({"Id":"late","Score":70})", 200, 30 * 14);
    r.s.Tap("SetStoryUIBtn");
    r.s.Tap("ToStartPractice");
    // Each row takes 30 + 90 + 45 = 165 frames and each rest 60, so row 2 starts recording at 165
    // + 60 + 165 + 60 + 120 = 570. This step reaches frame 586, just past the late reply and 16
    // frames into that take.
    r.s.Step(165 + 30 * 14 + 1);
    ASSERT_EQ(r.StepShown(), "SoundRecord");
    ASSERT_EQ(r.s.Ctrl().nowSentenceNum, 2);
    auto records = r.Records();
    // Row 1 was scored and reported in the meantime, so the late record for row 0 is the second
    // one sent.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1]["id"], "late");
    EXPECT_EQ(records[1]["text"], "Line 0.");
    EXPECT_EQ(records[1]["url"], r.RecordUrl(10));
    EXPECT_EQ(r.Driver().myResult.Id, "late");
    r.s.Step(60);
    records = r.Records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[2]["text"], "Line 2.");
    EXPECT_EQ(records[2]["url"], r.RecordUrl(12));
    // The driver keeps whichever reply came last.
    EXPECT_EQ(r.Driver().myResult.Id, "r12");
}

// A learning record that fails is kept and sent again, meanwhile the run goes on.
TEST(StoryRun, AFailedScoringLosesOnlyThatSentenceAndAFailedRecordIsSentAgain) {
    StoryRun r(Lines({"A", "A", "A"}), {1, 1, 1});
    r.Score("Line 1.", "server error", 500);
    r.s.http.ReplyError(r.RecordUrl(10), "connection refused");
    r.s.Tap("SetStoryUIBtn");
    const auto phases = r.Run();
    EXPECT_EQ(phases.back().step, "StoryRecordResultRoot");
    r.s.Step(10);
    EXPECT_EQ(r.Scorings().size(), 3u);
    std::vector<json> first, last;
    for (const json& record : r.Records()) {
        if (record["url"] == r.RecordUrl(10)) {
            first.push_back(record);
        } else {
            EXPECT_EQ(record["url"], r.RecordUrl(12)) << "no record for the sentence whose scoring failed";
            last.push_back(record);
        }
    }
    EXPECT_EQ(last.size(), 1u);
    ASSERT_GE(first.size(), 2u) << "the failed record was not sent again";
    for (const json& again : first) EXPECT_EQ(again, first[0]);
    EXPECT_EQ(r.s.Find("NumText").GetLabel()->text, "1/3");
}

TEST(StoryRun, ATakeThatCannotBeReadIsAFailedScoringAndNothingIsPosted) {
    StoryRun r(Lines({"A", "A", "A"}), {1, 1, 1});
    r.s.http.ReplyError(FileAddress(r.File(1)), "Couldn't read a file:// file");
    r.s.Tap("SetStoryUIBtn");
    const auto phases = r.Run();
    EXPECT_EQ(phases.back().step, "StoryRecordResultRoot");
    r.s.Step(10);
    ASSERT_EQ(r.Scorings().size(), 2u) << "an unreadable take was posted";
    EXPECT_EQ(r.Scorings()[0].url, ScoringAddress(r.ers, "Line 0."));
    EXPECT_EQ(r.Scorings()[1].url, ScoringAddress(r.ers, "Line 2."));
    const auto records = r.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1]["url"], r.RecordUrl(12));
}

// A reply without a usable score is a failed scoring for the run too: no record with a made-up 0.
TEST(StoryRun, AReplyWithoutAFiniteScoreSendsNoLearningRecord) {
    StoryRun r(Lines({"A", "A", "A"}), {1, 1, 1});
    r.Score("Line 1.", R"({"Id":"x","Score":null,"WordScores":[80]})");
    // A valid JSON number, but far beyond the largest float, about 3.4e38, so it has no finite
    // value as a score.
    r.Score("Line 2.", R"({"Id":"y","Score":1e300,"WordScores":[80]})");
    r.s.Tap("SetStoryUIBtn");
    r.Run();
    r.s.Step(10);
    EXPECT_EQ(r.Scorings().size(), 3u);
    const auto records = r.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["url"], r.RecordUrl(10));
}

// A take the file system refused: the panel no longer says it records (the microphone is off);
// it says the save failed and offers to save again, or 停止.
TEST(StoryRun, AFailedSaveSaysSoAndOffersToSaveAgainOrToStop) {
    StoryRun r(Lines({"A", "A", "A"}), {2, 2, 2});
    r.s.Tap("SetStoryUIBtn");
    r.s.Tap("ToStartPractice");
    r.s.Step(60 + 10);  // into the count-down
    const auto cache = r.s.t->Files().CacheDir();
    std::filesystem::remove_all(cache);
    std::ofstream(cache) << "not a directory";
    r.s.Step(80 + 90 + 5);
    EXPECT_EQ(r.StepShown(), "StorySaveFailed");
    EXPECT_FALSE(r.Shown("SoundRecord"));
    EXPECT_TRUE(r.Shown("StorySaveFailedNotice"));
    EXPECT_TRUE(r.Shown("StoryStopBtn"));
    EXPECT_FALSE(r.s.microphone->IsRecording());
    EXPECT_TRUE(r.Scorings().empty());
    r.s.Step(30 * 10);
    EXPECT_EQ(r.StepShown(), "StorySaveFailed");
    EXPECT_EQ(r.s.Ctrl().nowSentenceNum, 0);
    EXPECT_TRUE(r.Shown("SentenseMask"));
    // Still refused: it stays; with the directory back the save goes through and the run goes on.
    r.s.Tap("StorySaveFailed");
    r.s.Step();
    EXPECT_EQ(r.StepShown(), "StorySaveFailed");
    std::filesystem::remove(cache);
    std::filesystem::create_directories(cache);
    r.s.Tap("StorySaveFailed");
    EXPECT_EQ(r.StepShown(), "RestForNext");
    EXPECT_FALSE(r.Shown("StorySaveFailedNotice"));
    EXPECT_NEAR(r.FileSamples(0), 24000, 1);
    r.s.Step(2);
    EXPECT_EQ(r.Scorings().size(), 1u);

    // Refused again on the next row: 停止 ends the run there.
    std::filesystem::remove_all(cache);
    std::ofstream(cache) << "not a directory";
    r.s.Step(60 - 2 + 60 + 90 + 90 + 5);
    ASSERT_EQ(r.StepShown(), "StorySaveFailed");
    r.s.Tap("StoryStopBtn");
    EXPECT_EQ(r.StepShown(), "ToStartPractice");
    EXPECT_FALSE(r.Driver().Running());
    EXPECT_FALSE(r.Shown("StoryStopBtn"));
    EXPECT_FALSE(r.Shown("SentenseMask"));
    r.s.Step(30 * 5);
    EXPECT_EQ(r.Scorings().size(), 1u);
}

TEST(StoryRun, AnEarlyStopCancelsThatRecordingsAutomaticStop) {
    // Row 0's automatic stop would fall 2 s into row 1's recording.
    StoryRun r(Lines({"A", "A"}), {8, 4});
    r.s.Tap("SetStoryUIBtn");
    r.s.Tap("ToStartPractice");
    r.s.Step(240 + 90 - 1 + 30);  // 1 s into row 0's recording
    ASSERT_EQ(r.StepShown(), "SoundRecord");
    r.s.Tap("EndRecordBtn");
    EXPECT_NEAR(r.FileSamples(0), 8000, 1);
    EXPECT_EQ(r.StepShown(), "RestForNext");
    r.s.Step(60 + 120 + 90 + 60);  // 2 s into row 1's recording
    ASSERT_EQ(r.StepShown(), "SoundRecord");
    // Goes one second past the moment of the old stop; the microphone must still be on.
    r.s.Step(30);
    EXPECT_EQ(r.StepShown(), "SoundRecord");
    EXPECT_TRUE(r.s.microphone->IsRecording());
    // Row 1's take is 6 s, 180 frames, of which 60 + 30 have passed. The last 90 end it, and 2
    // more bring up the result panel.
    r.s.Step(90 + 2);
    EXPECT_EQ(r.StepShown(), "StoryRecordResultRoot");
    EXPECT_NEAR(r.FileSamples(1), 48000, 1);
    // A second tap on the stop control of an ended take does nothing.
    r.Driver().EndRecord();
    EXPECT_EQ(r.Driver().recordNum.size(), 2u);
}

struct LeaveCase {
    const char* name;
    int framesIn;  // into the run when the learner leaves
    // A plain function pointer, so the lambdas in the case list must not capture anything.
    void (*leave)(LessonScene&);
};

class LeavingThePracticeKind : public ::testing::TestWithParam<LeaveCase> {};

TEST_P(LeavingThePracticeKind, EndsTheRunCleanly) {
    const LeaveCase& c = GetParam();
    StoryRun r(Lines({"A", "B", "A"}), {2, 2, 2});
    r.PlayAs(0);
    ASSERT_EQ(r.s.Ctrl().CharactorName, "A");
    r.s.Tap("ToStartPractice");
    r.s.Step(c.framesIn);
    ASSERT_TRUE(r.Driver().Running());
    ASSERT_TRUE(r.Shown("SentenseMask"));
    ASSERT_TRUE(r.Shown("StoryStopBtn"));
    c.leave(r.s);
    r.s.Step();
    EXPECT_FALSE(r.Driver().Running());
    EXPECT_FALSE(r.s.microphone->IsRecording());
    EXPECT_FALSE(r.Shown("SentenseMask"));
    EXPECT_FALSE(r.s.Row(0).source->IsPlaying());
    for (const char* step :
         {"ListenSentence", "RecordCountDownUI", "SoundRecord", "RestForNext", "StoryRecordResultRoot"}) {
        EXPECT_FALSE(r.s.Find(step).Shown()) << step;
    }
    EXPECT_TRUE(r.s.Find("ToStartPractice").Shown());
    EXPECT_FALSE(r.s.Find("StoryStopBtn").Shown());
    EXPECT_EQ(r.s.Find("RecordCountDownUI").GetComponent<RecordCountDown>(), nullptr);
    EXPECT_EQ(r.s.Find("Recordbar").GetComponent<RecordbarCount>(), nullptr);
    // The run's tasks are over: nothing moves on, nothing is recorded or sent any more.
    const auto recorded = r.Driver().recordNum;
    const auto scorings = r.Scorings().size();
    const int row = r.s.Ctrl().nowSentenceNum;
    r.s.Step(30 * 20);
    EXPECT_EQ(r.Driver().recordNum, recorded);
    EXPECT_EQ(r.Scorings().size(), scorings);
    EXPECT_EQ(r.s.Ctrl().nowSentenceNum, row);
    EXPECT_FALSE(r.s.microphone->IsRecording());
    EXPECT_EQ(r.StepShown(), "ToStartPractice");
}

INSTANTIATE_TEST_SUITE_P(
    StoryRun, LeavingThePracticeKind,
    ::testing::Values(
        LeaveCase{"ToSingleWhileListening", 20, [](LessonScene& s) { s.UI().SetSingleUI(); }},
        LeaveCase{"ToSingleWhileRecording", 60 + 90 + 30, [](LessonScene& s) { s.UI().SetSingleUI(); }},
        LeaveCase{"ToFollowReadingDuringTheCountDown", 60 + 45, [](LessonScene& s) { s.UI().SetStoryUI(); }},
        LeaveCase{"ToAnotherCharacterWhileRecording", 60 + 90 + 30,
                  [](LessonScene& s) { s.UI().SetConversationUI(&s.Find("OptionMenuBBtnObj#1").Child(0)); }},
        LeaveCase{"ToTheSameCharacterDuringTheRest", 60 + 90 + 90 + 20,
                  [](LessonScene& s) { s.UI().SetConversationUI(&s.Find("OptionMenuBBtnObj#0").Child(0)); }},
        // 停止, in each step.
        LeaveCase{"StopWhileListening", 20, [](LessonScene& s) { s.Tap("StoryStopBtn"); }},
        LeaveCase{"StopDuringTheCountDown", 60 + 45, [](LessonScene& s) { s.Tap("StoryStopBtn"); }},
        LeaveCase{"StopWhileRecording", 60 + 90 + 30, [](LessonScene& s) { s.Tap("StoryStopBtn"); }},
        LeaveCase{"StopDuringTheRest", 60 + 90 + 90 + 20, [](LessonScene& s) { s.Tap("StoryStopBtn"); }},
        // Whatever covers the screen: nothing is recorded under it.
        LeaveCase{"TheMenuOpensWhileRecording", 60 + 90 + 30, [](LessonScene& s) { s.Tap("SystemMenuBtn"); }},
        LeaveCase{"TheQuitQuestionWhileRecording", 60 + 90 + 30,
                  [](LessonScene& s) { s.Find("SystemUI").GetComponent<SystemUI>()->BackWeb(); }},
        LeaveCase{"AHintDuringTheCountDown", 60 + 45,
                  [](LessonScene& s) { s.Find("SystemUI").GetComponent<SystemUI>()->OpenHint("Story"); }},
        LeaveCase{
            "TheTourWhileListening", 20,
            [](LessonScene& s) { s.Find("FirstHelpCtrl").GetComponent<FirstHelpCtrl>()->ActiveHelp(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Leaving ends the run's one task with whatever step it awaits; a take already being scored
// goes on to its learning record.
TEST(StoryRun, LeavingEndsTheRunButNotTheScoringOfAnEarlierTake) {
    StoryRun r(Lines({"A", "A", "A"}), {2, 2, 2});
    r.Score("Line 0.", R"({"Id":"slow","Score":75})", 200, 30 * 20);
    r.s.Tap("SetStoryUIBtn");
    r.s.Tap("ToStartPractice");
    r.s.Step(60 + 90 + 90 + 60 + 20);  // listening to row 1, row 0's take on its way
    ASSERT_EQ(r.StepShown(), "ListenSentence");
    ASSERT_EQ(r.Scorings().size(), 1u);
    // The run, the watch on its kind, the scoring.
    EXPECT_EQ(r.Driver().RunningTasks(), 3u);
    r.s.UI().SetSingleUI();
    r.s.Step();
    EXPECT_FALSE(r.Driver().Running());
    EXPECT_EQ(r.Driver().RunningTasks(), 1u);
    r.s.Step(30 * 20);
    EXPECT_EQ(r.Driver().RunningTasks(), 0u);
    const auto records = r.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["id"], "slow");
    EXPECT_EQ(records[0]["url"], r.RecordUrl(10));
    EXPECT_EQ(r.Scorings().size(), 1u);
}

// The run notices its kind was left even while its panel is not shown (and so not updated).
TEST(StoryRun, AKindLeftWhileThePanelIsHiddenStillEndsTheRun) {
    StoryRun r(Lines({"A", "A"}), {2, 2});
    r.s.Tap("SetStoryUIBtn");
    r.s.Tap("ToStartPractice");
    r.s.Step(60 + 90 + 10);
    ASSERT_TRUE(r.s.microphone->IsRecording());
    r.s.Find("StoryRecordUIRoot").Hide();
    r.s.Ctrl().CtrlMode = PracticeMode::Single;
    r.s.Step();
    EXPECT_FALSE(r.Driver().Running());
    EXPECT_FALSE(r.s.microphone->IsRecording());
    r.s.Step(30 * 10);
    EXPECT_EQ(r.Driver().recordNum, (std::vector<int>{0}));
    EXPECT_TRUE(r.Scorings().empty());
}

TEST(StoryRun, ARowWhoseAudioNeverArrivesIsPassedOverAfterTenSeconds) {
    StoryRun r(Lines({"A", "A", "A"}), {2, 2, 2});
    // Row 1 never got its audio.
    r.s.Row(1).source.reset();
    r.s.Tap("SetStoryUIBtn");
    const auto phases = r.Run(4000);
    // Row 1 waits 300 frames for a source and is then left without a count-down or take. Row 2
    // begins with the same 30-frame pause as after another speaker's line, hence 90 frames.
    const std::vector<Phase> expected = {
        {"ListenSentence", 0, 60},      {"RecordCountDownUI", 0, 90}, {"SoundRecord", 0, 90},
        {"RestForNext", 1, 60},         {"ListenSentence", 1, 300},   {"ListenSentence", 2, 90},
        {"RecordCountDownUI", 2, 90},   {"SoundRecord", 2, 90},       {"none", 2, 1},
        {"StoryRecordResultRoot", 2, 1}};
    EXPECT_EQ(phases, expected);
    EXPECT_EQ(r.Driver().recordNum, (std::vector<int>{0, 2}));
}

TEST(StoryRun, AudioThatArrivesWhileTheRunWaitsIsPlayedAndRecorded) {
    StoryRun r(Lines({"A", "A"}), {2, 2});
    // This copy keeps the source alive while the row is without it.
    auto audio = r.s.Row(1).source;
    r.s.Row(1).source.reset();
    r.s.Tap("SetStoryUIBtn");
    r.s.Tap("ToStartPractice");
    // Row 1 starts waiting at frame 300, so this is 130 frames into the wait, well inside its 10 s
    // limit.
    r.s.Step(60 + 90 + 90 + 60 + 30 * 4 + 10);
    EXPECT_EQ(r.StepShown(), "ListenSentence");
    r.s.Row(1).source = audio;
    // The first 30 frames allow the wait up to a second to notice the audio; the rest is
    // listening, count-down, recording and the change to the result panel.
    r.s.Step(30 * 1 + 60 + 90 + 90 + 2);
    EXPECT_EQ(r.StepShown(), "StoryRecordResultRoot");
    EXPECT_EQ(r.Driver().recordNum, (std::vector<int>{0, 1}));
}

TEST(StoryRun, RetryStartsOverAndASecondRunRebuildsThePlayer) {
    StoryRun r(Lines({"A", "A", "A"}), {1, 1, 1});
    r.s.Tap("SetStoryUIBtn");
    r.Run();
    r.s.Step(5);
    r.s.Tap("NextSoundBtn");
    ASSERT_EQ(r.s.Find("NumText").GetLabel()->text, "2/3");
    r.s.Tap("PlayAudioBtn");
    ASSERT_TRUE(r.Player().source->IsPlaying());
    // The list is scrolled down as the run left it.
    r.s.Find("LessonSentenceListObj").SetAnchoredPosition({0, 150});
    r.s.Ctrl().AddRollScript({0, 300});

    r.s.Tap("LessonRetryBtn");
    EXPECT_FALSE(r.Shown("StoryRecordResultRoot"));
    EXPECT_EQ(r.s.Ctrl().nowSentenceObj, r.s.Rows()[0]);
    EXPECT_TRUE(r.Driver().recordNum.empty());
    EXPECT_EQ(r.StepShown(), "ToStartPractice");
    EXPECT_FALSE(r.Player().source->IsPlaying());
    r.s.Step(20);
    EXPECT_EQ(r.s.Find("LessonSentenceListObj").AnchoredPosition(), (Vec2{0, 0}));

    // The second run records two rows only: the player's list is the new run's.
    r.s.Ctrl().CtrlMode = PracticeMode::Conversation;
    r.s.Ctrl().CharactorName = "A";
    r.s.Row(1).MyData->name = "Z";
    const auto phases = r.Run();
    EXPECT_EQ(phases.back().step, "StoryRecordResultRoot");
    r.s.Step(5);
    EXPECT_EQ(r.Driver().recordNum, (std::vector<int>{0, 2}));
    EXPECT_EQ(r.s.Find("NumText").GetLabel()->text, "1/2");
    EXPECT_EQ(r.Player().RecordList.size(), 2u);
}

TEST(StoryRun, TheStartControlShowsTheKindsPictureAndTheListIsMaskedDuringARun) {
    StoryRun r(Lines({"A", "B"}), {1, 1});
    r.s.Tap("SetStoryUIBtn");
    auto& driver = r.Driver();
    EXPECT_EQ(r.s.Find("ToStartPractice").GetImage()->picture, driver.StoryIcon);
    r.s.Find("OptionMenuA").Show();
    r.PlayAs(1);
    EXPECT_EQ(r.s.Find("ToStartPractice").GetImage()->picture, driver.ConversationIcon);
    EXPECT_NE(driver.StoryIcon, driver.ConversationIcon);
    r.s.Tap("ToStartPractice");
    EXPECT_TRUE(r.Shown("SentenseMask"));
    // A tap on a row during the run lands on the mask.
    r.s.Tap(*r.s.Rows()[1]);
    EXPECT_EQ(r.s.Ctrl().nowSentenceNum, 0);
    EXPECT_EQ(driver.SpeakSentence, "Line 0.");
}

// Every label text of the follow-read panel, hidden ones included.
std::vector<std::string> PanelTexts(Element& e) {
    std::vector<std::string> out;
    // Goes depth first, the element's own label before its children's, and never asks whether an
    // element is shown.
    if (const Label* l = e.GetLabel(); l != nullptr && !l->text.empty()) out.push_back(l->text);
    for (std::size_t i = 0; i < e.ChildCount(); ++i) {
        for (auto& t : PanelTexts(e.Child(i))) out.push_back(t);
    }
    return out;
}

TEST(StoryRun, RolePlayMarksTheLearnersLinesAndNamesTheCharacter) {
    StoryRun r(Lines({"Amy", "Ben", "Amy", "ben"}), {1, 1, 1, 1});
    auto badge = [&](int row) {
        return r.s.Find("LessonSentenceObj#" + std::to_string(row)).Find("OwnLineBadge")->ActiveInTree();
    };
    r.s.Tap("SetStoryUIBtn");
    r.s.Step();
    for (int row = 0; row < 4; ++row) EXPECT_FALSE(badge(row)) << row;
    EXPECT_NE(r.s.Find("StoryRecordHint").GetLabel()->text.find("全篇跟讀"), std::string::npos);

    r.s.Find("OptionMenuA").Show();
    r.PlayAs(1);
    r.s.Step();
    EXPECT_FALSE(badge(0));
    EXPECT_TRUE(badge(1));
    EXPECT_FALSE(badge(2));
    // Names are compared with their letter case, as in the run itself.
    EXPECT_FALSE(badge(3));  // "ben" is someone else
    EXPECT_NE(r.s.Find("StoryRecordHint").GetLabel()->text.find("Ben"), std::string::npos);
    // No follow-reading wording anywhere on the panel in role-play, at any step.
    r.s.Tap("ToStartPractice");
    for (int frame = 0; frame < 30 * 30 && !r.Shown("StoryRecordResultRoot"); ++frame) {
        // Frame 10 lies within row 0's 30 frames of listening, so the caption has to name Amy.
        if (frame == 10) {
            EXPECT_EQ(r.s.Find("ListenSentenceCaption").GetLabel()->text, "聆聽 Amy 的台詞…");
        }
        // Checked again on every frame, because captions change with the step and a single look
        // would miss the later ones.
        for (const auto& text : PanelTexts(r.s.Find("StoryRecordUIRoot"))) {
            ASSERT_EQ(text.find("跟讀"), std::string::npos) << text;
        }
        r.s.Step();
    }
    EXPECT_TRUE(r.Shown("StoryRecordResultRoot"));
}

TEST(StoryRun, TheTimeLineSeeksWhereTheFingerTouchesOrLetsGo) {
    StoryRun r(Lines({"A"}), {4});
    r.s.Tap("SetStoryUIBtn");
    r.Run();
    r.s.Step(3);
    auto& player = r.Player();
    ASSERT_TRUE(player.isAudioLoad);
    const Rect line = r.s.Find("TimelineCtrl").ScreenRect();
    const float y = line.y + line.h / 2;
    // A tap at three quarters of a 6-second recording: 4.5 s, kept to whole seconds.
    r.s.t->Input().Tap({line.x + line.w * 0.75f, y});
    r.s.Step();
    EXPECT_FLOAT_EQ(player.source->Time(), 4);
    // A drag from a quarter to a half seeks only when the finger lets go.
    r.s.t->Input().Down(0, {line.x + line.w * 0.25f, y});
    r.s.Step();
    r.s.t->Input().Move(0, {line.x + line.w * 0.5f, y});
    r.s.Step();
    EXPECT_FLOAT_EQ(player.source->Time(), 4);
    r.s.t->Input().Up(0, {line.x + line.w * 0.5f, y});
    r.s.Step();
    // Half of 6 s is 3 s, already a whole second, so the bar stays at one half.
    EXPECT_FLOAT_EQ(player.source->Time(), 3);
    EXPECT_NEAR(r.s.Find("TimelineCtrl").GetScrollBar()->Value(), 0.5f, 0.01);
}

TEST(StoryRun, LeavingTheSceneWhileRecordingTurnsTheMicrophoneOff) {
    StoryRun r(Lines({"A"}), {2});
    r.s.Tap("SetStoryUIBtn");
    r.s.Tap("ToStartPractice");
    // Ten frames into the take, which starts at frame 150.
    r.s.Step(60 + 90 + 10);
    ASSERT_TRUE(r.s.microphone->IsRecording());
    r.s.t->LoadScene("TitleLoading");
    r.s.Step();
    EXPECT_FALSE(r.s.microphone->IsRecording());
}

// The result panel explains the take on its player: its score and coloured words, a failed
// scoring, silence, or a score still on its way; each scored row is marked in the list.
TEST(StoryRun, TheResultExplainsEachTakeAndMarksItsRow) {
    StoryRun r({{"Well done.", std::nullopt, 1},
                {"Try this.", std::nullopt, 2},
                {"And that.", std::nullopt, 3},
                {"Last one.", std::nullopt, 4}},
               {1, 1, 1, 1}, "Story");
    r.Score("Well done.", R"({"Score":92,"WordScores":[95,40]})");
    r.Score("Try this.", "scorer down", 503);
    r.Score("And that.", R"({"Score":0,"WordScores":[0,0]})");
    r.Score("Last one.", R"({"Score":70,"WordScores":[70,70]})", 200, 120);
    r.s.Tap("SetStoryUIBtn");
    ASSERT_EQ(r.Run().back().step, "StoryRecordResultRoot");
    for (int i = 0; i < 30 && !r.Player().isAudioLoad; ++i) r.s.Step();
    r.s.Step();
    EXPECT_EQ(r.s.Find("StoryRowScoreNumber").GetLabel()->text, "92");
    Element& words = r.s.Find("StoryRowWords");
    ASSERT_GE(words.ChildCount(), 2u);
    EXPECT_EQ(words.Child(0).GetLabel()->color, LevelColor(WordLevel::Good));
    EXPECT_EQ(words.Child(1).GetLabel()->color, LevelColor(WordLevel::Practise));
    r.s.Tap("NextSoundBtn");
    r.s.Step();
    EXPECT_TRUE(r.Shown("StoryRowScoringFailedNotice"));
    EXPECT_FALSE(r.Shown("StoryRowScoreNumber"));
    r.s.Tap("NextSoundBtn");
    r.s.Step();
    EXPECT_TRUE(r.Shown("StoryRowNoSpeechNotice"));
    r.s.Tap("NextSoundBtn");
    r.s.Step();
    EXPECT_TRUE(r.Shown("StoryRowPending"));
    r.s.Step(150);
    EXPECT_FALSE(r.Shown("StoryRowPending"));
    EXPECT_EQ(r.s.Find("StoryRowScoreNumber").GetLabel()->text, "70");
    // The rows scored carry their marks; the failed one does not and is not counted, and neither
    // is the silent one: nothing heard is no practice.
    EXPECT_EQ(r.s.Find("LessonProgressText").GetLabel()->text, "2/4 已練習");
    EXPECT_TRUE(r.s.Rows()[0]->Child(1).Child(0).ActiveInTree());
    EXPECT_FALSE(r.s.Rows()[1]->Child(1).Child(0).ActiveInTree());
    EXPECT_FALSE(r.s.Rows()[2]->Child(1).Child(0).ActiveInTree());
    EXPECT_TRUE(r.s.Rows()[3]->Child(1).Child(0).ActiveInTree());
    // Neither sends a learning record.
    std::vector<std::string> reported;
    for (const auto& record : r.Records()) reported.push_back(record["text"]);
    EXPECT_EQ(reported, (std::vector<std::string>{"Well done.", "Last one."}));
}

TEST(StoryRun, WithoutTheMicrophonePermissionARunDoesNotStart) {
    StoryRun r(Lines({"A", "A"}), {1, 1});
    r.s.permissions = FixedPermissions(false);
    r.s.Tap("SetStoryUIBtn");
    r.s.Tap("ToStartPractice");
    EXPECT_TRUE(r.Shown("StoryNoPermissionNotice"));
    EXPECT_EQ(r.StepShown(), "ToStartPractice");
    EXPECT_FALSE(r.Shown("SentenseMask"));
    // A run would have recorded its first row by frame 30 + 90 + 45 = 165, so 300 frames are
    // enough to show that none began.
    r.s.Step(300);
    EXPECT_TRUE(r.Scorings().empty());
    EXPECT_TRUE(r.Records().empty());
}

// A take stopped within half a second is kept for the player but neither scored nor reported.
TEST(StoryRun, ATakeStoppedWithinHalfASecondIsNotSent) {
    StoryRun r(Lines({"A", "A"}), {2, 1});
    r.s.Tap("SetStoryUIBtn");
    r.s.Tap("ToStartPractice");
    // Recording starts at frame 150 and this reaches 155; the frame of the stop tap makes it 6
    // frames, 0.2 s.
    r.s.Step(60 + 90 - 1 + 6);  // 0.2 s into row 0's recording
    ASSERT_EQ(r.StepShown(), "SoundRecord");
    r.s.Tap("EndRecordBtn");
    EXPECT_EQ(r.StepShown(), "RestForNext");
    // More than row 1 needs: rest 60, listening 30, count-down 90 and recording 45 come to 225
    // frames.
    r.s.Step(600);
    ASSERT_EQ(r.StepShown(), "StoryRecordResultRoot");
    const auto scorings = r.Scorings();
    ASSERT_EQ(scorings.size(), 1u);
    EXPECT_EQ(scorings[0].url, ScoringAddress(r.ers, "Line 1."));
    EXPECT_EQ(r.Records().size(), 1u);
    // The panel opens on the first take, which is the short one, so it was kept for the player
    // though never sent.
    EXPECT_TRUE(r.Shown("StoryRowTooShortNotice"));
}

// 停止 ends the run; a take already sent keeps its score (its row's mark and its record).
TEST(StoryRun, StopKeepsTheScoresOfTakesAlreadySent) {
    StoryRun r(Lines({"A", "A", "A"}), {1, 1, 1});
    r.Score("Line 0.", R"({"Id":"r10","Score":81,"WordScores":[80]})", 200, 30 * 3);
    r.s.Tap("SetStoryUIBtn");
    r.s.Tap("ToStartPractice");
    r.s.Step(30 + 90 + 45 + 60 + 20);  // row 0 sent, listening to row 1
    ASSERT_EQ(r.StepShown(), "ListenSentence");
    r.s.Tap("StoryStopBtn");
    EXPECT_EQ(r.StepShown(), "ToStartPractice");
    r.s.Step(30 * 4);
    EXPECT_EQ(r.s.Find("LessonProgressText").GetLabel()->text, "1/3 已練習");
    EXPECT_TRUE(r.s.Rows()[0]->Child(1).Child(0).ActiveInTree());
    ASSERT_EQ(r.Records().size(), 1u);
    EXPECT_EQ(r.Records()[0]["id"], "r10");
}

// A run is the whole text: a row tapped before it starts only previewed that row.
TEST(StoryRun, ARunStartsFromTheFirstRowWhicheverRowWasPreviewed) {
    StoryRun r(Lines({"A", "A", "A"}), {1, 1, 1});
    r.s.Tap("SetStoryUIBtn");
    r.s.Tap(*r.s.Rows()[2]);
    r.s.Step(40);
    ASSERT_EQ(r.s.Ctrl().nowSentenceNum, 2);
    const auto phases = r.Run();
    ASSERT_FALSE(phases.empty());
    EXPECT_EQ(phases.front(), (Phase{"ListenSentence", 0, 30}));
    EXPECT_EQ(r.Driver().recordNum, (std::vector<int>{0, 1, 2}));
}

// A row whose audio download has already failed (it shows 音訊載入失敗) is passed over at once,
// not after ten seconds of silence.
TEST(StoryRun, ARowWhoseAudioFailedIsPassedOverAtOnce) {
    StoryRun r({{"Line 0.", "A", 10}, {"Line 1.", "A", 11, "none"}, {"Line 2.", "A", 12}}, {1, 1, 1});
    ASSERT_TRUE(r.s.Row(1).AudioFailed());
    r.s.Tap("SetStoryUIBtn");
    const auto phases = r.Run();
    const std::vector<Phase> expected = {
        {"ListenSentence", 0, 30},
        {"RecordCountDownUI", 0, 90},
        {"SoundRecord", 0, 45},
        // Row 1 is left the moment it comes up: the usual second's pause, then row 2 plays.
        {"RestForNext", 1, 60},
        {"ListenSentence", 2, 30 + 30},
        {"RecordCountDownUI", 2, 90},
        {"SoundRecord", 2, 45},
        {"none", 2, 1},
        {"StoryRecordResultRoot", 2, 1}};
    EXPECT_EQ(phases, expected);
    EXPECT_EQ(r.Driver().recordNum, (std::vector<int>{0, 2}));
}

// With no row whose audio can be played the run does not start, and the panel says why.
TEST(StoryRun, WithNoPlayableRowARunDoesNotStartAndSaysWhy) {
    StoryRun r({{"Line 0.", "A", 10, "none"}, {"Line 1.", "A", 11, "none"}}, {});
    r.s.Tap("SetStoryUIBtn");
    r.s.Tap("ToStartPractice");
    r.s.Step(30 * 12);
    EXPECT_FALSE(r.Driver().Running());
    EXPECT_EQ(r.StepShown(), "ToStartPractice");
    EXPECT_TRUE(r.Shown("StoryNoAudioNotice"));
    EXPECT_FALSE(r.Shown("SentenseMask"));
    EXPECT_FALSE(r.s.microphone->IsRecording());
}

// A reply of a run that was stopped does not land among the next run's takes: the new run's
// first take shows its own score.
TEST(StoryRun, AnEarlierRunsLateReplyIsNotTheNextRunsScore) {
    StoryRun r(Lines({"A", "A"}), {1, 1});
    r.Score("Line 0.", R"({"Id":"old","Score":55,"WordScores":[50]})", 200, 30 * 8);
    r.s.Tap("SetStoryUIBtn");
    r.s.Tap("ToStartPractice");
    r.s.Step(30 + 90 + 45 + 10);  // row 0's take on its way
    ASSERT_EQ(r.Scorings().size(), 1u);
    r.s.Tap("StoryStopBtn");
    r.Score("Line 0.", R"({"Id":"new","Score":92,"WordScores":[95]})");
    ASSERT_EQ(r.Run().back().step, "StoryRecordResultRoot");
    r.s.Step(30 * 8);  // the old reply has come meanwhile, or comes now
    ASSERT_EQ(r.Player().nowSound, 0);
    r.s.Step();
    EXPECT_EQ(r.s.Find("StoryRowScoreNumber").GetLabel()->text, "92");
    // It was still the learner's reading of row 0: its learning record went out.
    std::vector<std::string> ids;
    for (const auto& record : r.Records()) ids.push_back(record["id"]);
    EXPECT_NE(std::find(ids.begin(), ids.end(), "old"), ids.end());
}

// A microphone lost in the middle of a run: the takes without input are refused like those too
// short (not sent, not reported), and the panel says why.
TEST(StoryRun, TakesAfterTheMicrophoneIsLostAreNotSent) {
    auto mic = std::make_unique<LosableMicrophone>(Voice(60));
    LosableMicrophone& losable = *mic;
    StoryRun r(Lines({"A", "A", "A"}), {1, 1, 1}, "Dialog", std::move(mic));
    r.s.Tap("SetStoryUIBtn");
    r.s.Tap("ToStartPractice");
    r.s.Step(30 + 90 + 45 + 60 + 10);  // row 0 recorded and sent
    losable.lost = true;
    r.s.Step(20 + 90 + 45 + 2);
    EXPECT_TRUE(r.Shown("StoryNoMicrophoneNotice"));
    for (int i = 0; i < 600 && r.StepShown() != "StoryRecordResultRoot"; ++i) r.s.Step();
    ASSERT_EQ(r.StepShown(), "StoryRecordResultRoot");
    EXPECT_EQ(r.Driver().recordNum, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(r.Scorings().size(), 1u);
    EXPECT_EQ(r.Records().size(), 1u);
    for (int i = 0; i < 30 && !r.Player().isAudioLoad; ++i) r.s.Step();
    r.s.Tap("NextSoundBtn");
    r.s.Step();
    EXPECT_TRUE(r.Shown("StoryRowNoMicrophoneNotice"));
}

// 對照聽 on the result: the take on the player after its own row's model; another take on the
// player, or the player itself, ends it.
TEST(StoryRun, TheResultComparesTheTakeOnThePlayerWithItsRowsModel) {
    StoryRun r(Lines({"A", "A"}), {1, 1.5f});
    r.s.Tap("SetStoryUIBtn");
    r.Run();
    r.s.Step(5);
    auto& compare = *r.s.Find("StoryCompareBtn").GetComponent<CompareBtn>();
    r.s.Tap("NextSoundBtn");
    ASSERT_EQ(r.Player().RecordList.size(), 2u);
    const auto take = r.Player().RecordList[1];
    r.s.Tap("StoryCompareBtn");
    const auto heard = testing::Listen(compare, [&] { r.s.Step(); });
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0].clip, r.s.Row(1).ModelClip()) << "not the second row's model";
    EXPECT_NEAR(heard[0].frames, 45, 2);
    EXPECT_EQ(heard[1].clip, nullptr);
    EXPECT_NEAR(heard[1].frames, 12, 1);
    EXPECT_EQ(heard[2].clip, take);

    for (const char* other : {"LastSoundBtn", "PlayAudioBtn"}) {
        r.s.Tap("StoryCompareBtn");
        r.s.Step(5);
        ASSERT_EQ(compare.Now(), CompareBtn::Phase::Model);
        r.s.Tap(other);
        r.s.Step();
        EXPECT_FALSE(compare.Running()) << other;
        EXPECT_FALSE(compare.Source()->IsPlaying()) << other;
    }
    EXPECT_TRUE(r.Player().source->IsPlaying()) << "the player's own play was stopped";
    // Retrying hides the result: a comparison under way ends with it.
    r.s.Tap("StoryCompareBtn");
    r.s.Step(2);
    r.s.Tap("LessonRetryBtn");
    r.s.Step();
    EXPECT_FALSE(compare.Running());
    EXPECT_FALSE(compare.Source()->IsPlaying());
}

// The run's recording step shows what the microphone hears; between takes the meter rests.
TEST(StoryRun, TheRecordingStepShowsTheInputLevel) {
    StoryRun r(Lines({"A"}), {1});
    r.s.Tap("SetStoryUIBtn");
    r.s.Tap("ToStartPractice");
    Element& fill = r.s.Find("StoryRecordLevel");
    for (int i = 0; i < 300 && !r.Shown("SoundRecord"); ++i) r.s.Step();
    ASSERT_TRUE(r.Shown("StoryRecordLevelMeter"));
    r.s.Step(10);
    EXPECT_GT(fill.SizeDelta().x, 0.3f * r.s.Find("StoryRecordLevelMeter").Width()) << "the tone is not seen";
    EXPECT_FALSE(r.Shown("StoryTooQuietNotice"));
    for (int i = 0; i < 300 && r.Shown("SoundRecord"); ++i) r.s.Step();
    EXPECT_FALSE(r.Shown("StoryRecordLevelMeter"));
}

}  // namespace
}  // namespace quillora
