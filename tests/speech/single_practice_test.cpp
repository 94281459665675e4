#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>

#include "arbiter/sound_play_mgn.hpp"
#include "lesson/option_widgets.hpp"
#include "platform/audio/microphone.hpp"
#include "platform/audio/wav_reader.hpp"
#include "playback/compare_btn.hpp"
#include "playback/model_speed.hpp"
#include "speech/record_level_meter.hpp"
#include "speech/single_record_ui.hpp"
#include "speech/voice_scoring.hpp"
#include "tests/lesson/lesson_fixture.hpp"
#include "tests/support/compare_listener.hpp"
#include "tests/support/losable_microphone.hpp"
#include "tests/support/mp3_fixture.hpp"
#include "ui/style.hpp"

namespace quillora {
namespace {

using nlohmann::json;
using testing::LessonScene;
using testing::Voice;

// Single practice on a loaded two-row lesson, with a scorer answering `reply`.
struct SinglePractice {
    explicit SinglePractice(std::optional<WavData> voice = Voice(4)) : s(std::move(voice)) { Load(); }
    explicit SinglePractice(std::unique_ptr<Microphone> mic) : s(std::move(mic)) { Load(); }
    void Load() {
        s.OpenAndLoad("Dialog", {{"It's fine.", "Amy", 7}, {"Is it?", "Ben", 9}});
        s.Tap("SetSingleUIBtn");
        ers = Endpoints::Current().ersUrl;
    }
    SingleRecordUI& Panel() { return *s.Find("SingleRecordUIRoot").GetComponent<SingleRecordUI>(); }
    bool Shown(const char* name) { return s.Find(name).ActiveInTree(); }
    std::string Step() {
        for (const char* n :
             {"SingleRecordStart", "SingleRecordIng", "SingleRecordSend", "SingleRecordRusult"}) {
            if (Shown(n)) return n;
        }
        return "none";
    }
    std::string ScoringUrl(const std::string& text) { return ScoringAddress(ers, text); }
    std::string RecordUrl(int no) {
        return s.Base() + "LessonModule/m1/Sentences/" + std::to_string(no) + "/ERS";
    }
    void Score(const std::string& text, const std::string& body, long status = 200, int delay = 1) {
        s.http.Reply(ScoringUrl(text),
                     FakeReply{status, std::vector<std::uint8_t>(body.begin(), body.end()), "", delay});
    }
    // Tap a row, record for `seconds`, stop.
    void RecordRow(std::size_t row, float seconds) {
        s.Tap(*s.Rows()[row]);
        s.Tap("SingleRecordStart");
        s.Step(static_cast<int>(seconds * 30) - 1);
        s.Tap("SingleRecordIng");
    }

    LessonScene s;
    std::string ers;
};

TEST(SinglePractice, RecordsScoresAndReportsOneSentence) {
    SinglePractice p;
    p.Score("It's fine.",
            R"({"Id":"r-1","Score":90,"WordScores":[85.5,94.0],"AudioUrl":"x","ImageUrl":"y"})");
    EXPECT_EQ(p.Step(), "none");  // no row yet
    p.s.Tap(*p.s.Rows()[0]);
    EXPECT_EQ(p.Step(), "SingleRecordStart");
    p.s.Row(0).source->Play();
    p.s.Tap("SingleRecordStart");
    EXPECT_EQ(p.Step(), "SingleRecordIng");
    // The row audio stops: the panel registered its own source.
    p.s.Step();
    EXPECT_FALSE(p.s.Row(0).source->IsPlaying());
    // The list is masked while recording and sending.
    EXPECT_TRUE(p.Shown("SentenseMask"));
    p.s.Step(58);
    p.s.Tap("SingleRecordIng");  // 60 frames after the start
    EXPECT_EQ(p.Step(), "SingleRecordSend");
    p.s.Step(3);
    EXPECT_EQ(p.Step(), "SingleRecordRusult");
    EXPECT_FALSE(p.Shown("SentenseMask"));
    EXPECT_EQ(p.s.Find("RecordRusultImage").GetImage()->picture, p.Panel().ResultIcon[3]);

    // The scoring request: the file's bytes as the body, no headers of ours.
    const auto scoring = p.s.http.RequestsTo(p.ScoringUrl("It's fine."));
    ASSERT_EQ(scoring.size(), 1u);
    EXPECT_EQ(scoring[0].method, "POST");
    EXPECT_TRUE(scoring[0].headers.empty());
    EXPECT_EQ(scoring[0].maxResponseBytes, ReplyCaps::Scoring);
    std::ifstream f(p.s.t->Files().CacheDir() / "myfile.wav", std::ios::binary);
    const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(f), {}};
    EXPECT_EQ(scoring[0].body, file);
    EXPECT_EQ(file.size(), 44u + 2u * 16000u);  // two seconds at 8 kHz

    // The learning record names the sentence's own number.
    const auto records = p.s.http.RequestsTo(p.RecordUrl(7));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].maxResponseBytes, ReplyCaps::LearningRecord);
    EXPECT_EQ(records[0].BodyText(),
              R"({"id":"r-1","text":"It's fine.","score":90.0,"wordScores":[85.5,94.0]})");
    ASSERT_EQ(records[0].headers.size(), 3u);
    EXPECT_EQ(records[0].headers[0].name, "X-HTTP-Method-Override");
    EXPECT_EQ(records[0].headers[0].value, "POST");
    EXPECT_EQ(records[0].headers[1].value, "Bearer tok");
    EXPECT_EQ(records[0].headers[2].name, "Content-Type");
    EXPECT_EQ(records[0].headers[2].value, "application/json");

    // Log: the file path, the recording time, "waiting" twice, the sentence.
    const auto& log = p.s.t->Log().AllLines();
    EXPECT_NE(std::find(log.begin(), log.end(), "It's fine."), log.end());
    EXPECT_EQ(std::count(log.begin(), log.end(), "waiting"), 2);
    EXPECT_NEAR(p.Panel().timeSinceRecordStarted(), 2.0f, 1e-4);
    EXPECT_NE(std::find(log.begin(), log.end(), FloatText(p.Panel().timeSinceRecordStarted())), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), (p.s.t->Files().CacheDir() / "myfile.wav").string()),
              log.end());

    // Replay plays the own recording; the picture follows; a second replay does nothing.
    Element& replay = p.s.Find("ReplayRecordBtn");
    p.s.Tap(replay);
    ASSERT_TRUE(p.Panel().source->IsPlaying());
    EXPECT_EQ(p.Panel().source->Clip()->Samples(), 16000);
    p.s.Step();
    EXPECT_EQ(replay.GetImage()->picture,
              p.s.Find("ReplayRecordBtn").GetComponent<SingleReplayBtn>()->PlayBtn);
    p.s.Step(20);
    const float position = p.Panel().source->Time();
    p.s.Tap(replay);
    EXPECT_GE(p.Panel().source->Time(), position);
    p.s.Step(60);
    EXPECT_EQ(replay.GetImage()->picture,
              p.s.Find("ReplayRecordBtn").GetComponent<SingleReplayBtn>()->PauseBtn);

    // Retry goes back to the ready step.
    p.s.Tap("RetryRecordBtn");
    EXPECT_EQ(p.Step(), "SingleRecordStart");
}

TEST(SinglePractice, RowChangesResetThePanelButTheSameRowDoesNot) {
    SinglePractice p;
    p.Score("It's fine.", R"({"Score":65})");
    p.RecordRow(0, 1);
    p.s.Step(3);
    ASSERT_EQ(p.Step(), "SingleRecordRusult");
    EXPECT_EQ(p.s.Find("RecordRusultImage").GetImage()->picture, p.Panel().ResultIcon[1]);
    p.s.Tap(*p.s.Rows()[0]);
    EXPECT_EQ(p.Step(), "SingleRecordRusult");
    p.s.Tap(*p.s.Rows()[1]);
    // Reset within one frame; the icon stays until a new score replaces it.
    EXPECT_EQ(p.Step(), "SingleRecordStart");
    EXPECT_EQ(p.s.Find("RecordRusultImage").GetImage()->picture, p.Panel().ResultIcon[1]);
    EXPECT_EQ(p.Panel().SpeakSentence, "Is it?");
    // A reply without an id is recorded with a null id.
    EXPECT_EQ(p.s.http.RequestsTo(p.RecordUrl(7)).at(0).BodyText(),
              R"({"id":null,"text":"It's fine.","score":65.0,"wordScores":null})");
}

TEST(SinglePractice, AFailedOrUnreadableScoringStillReachesTheResultWithoutARecord) {
    for (const auto& [body, status] :
         {std::pair<std::string, long>{"server error", 500},
          {"<html>not json</html>", 200},
          {"[80]", 200},
          // A reply without a usable score is a failed scoring too, never a stored 0.
          {R"({"Id":"r-2","WordScores":[80]})", 200},
          {R"({"Id":"r-2","Score":null})", 200},
          {R"({"Id":"r-2","Score":true})", 200},
          {R"({"Id":"r-2","Score":1e300})", 200},
          {R"({"Id":"r-2","Score":-1e39})", 200},
          {R"({"Id":"r-2","Score":"inf"})", 200},
          {R"({"Id":"r-2","Score":"eighty"})", 200},
          {R"({"Id":"r-2","Score":[80]})", 200},
          // A score all the same, but megabytes of it: refused before it is read.
          {R"({"Id":"r-2","Score":90,"WordScores":[85.5,94.0],"Pad":")" +
               std::string(MaxScoringReplyBytes, ' ') + R"("})",
           200}}) {
        SinglePractice p;
        p.Score("It's fine.", body, status);
        const std::string before = p.s.Find("RecordRusultImage").GetImage()->picture;
        p.RecordRow(0, 1.5f);
        p.s.Step(3);
        EXPECT_EQ(p.Step(), "SingleRecordRusult") << body;
        EXPECT_FALSE(p.Shown("SentenseMask")) << body;
        EXPECT_EQ(p.s.Find("RecordRusultImage").GetImage()->picture, before) << body;
        EXPECT_TRUE(p.s.http.RequestsTo(p.RecordUrl(7)).empty()) << body;
        // The recording is ready for replay.
        ASSERT_TRUE(p.Panel().source->Clip());
        EXPECT_EQ(p.Panel().source->Clip()->Samples(), 12000);
    }
}

TEST(SinglePractice, ATakeThatCannotBeReadIsAFailedScoringAndNothingIsPosted) {
    // A file that cannot be read, and one that is a WAV header with no sound after it.
    for (const FakeReply& file : {FakeReply{0, {}, "Couldn't read a file:// file", 1},
                                  FakeReply{0, std::vector<std::uint8_t>(44, 0), "", 1}}) {
        SinglePractice p;
        p.Score("It's fine.", R"({"Id":"r-1","Score":90})");
        p.s.http.Reply(FileAddress(p.s.t->Files().CacheDir() / "myfile.wav"), file);
        p.RecordRow(0, 1.5f);
        p.s.Step(3);
        EXPECT_EQ(p.Step(), "SingleRecordRusult") << file.error;
        EXPECT_TRUE(p.Shown("ScoringFailedNotice")) << file.error;
        EXPECT_TRUE(p.s.http.RequestsTo(p.ScoringUrl("It's fine.")).empty()) << "posted: " << file.error;
        EXPECT_TRUE(p.s.http.RequestsTo(p.RecordUrl(7)).empty()) << file.error;
        EXPECT_FALSE(p.Shown("SentenseMask")) << file.error;
    }
}

TEST(SinglePractice, TheRequestCarriesTheTextWhenFormedAndTheRecordTheRowWhenAnswered) {
    SinglePractice p;
    p.Score("It's fine.", R"({"Id":"a","Score":75})", 200, 5);
    p.RecordRow(0, 1);
    // Without the mask (scene wiring aside), the learner could change rows while sending.
    p.s.Find("SentenseMask").Hide();
    p.s.Ctrl().SetNowSentence(p.s.Rows()[1], 1);
    p.s.Step(8);
    EXPECT_EQ(p.s.http.RequestsTo(p.ScoringUrl("It's fine.")).size(), 1u);
    const auto records = p.s.http.RequestsTo(p.RecordUrl(9));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(json::parse(records[0].BodyText())["text"], "Is it?");
}

// Without a microphone, or without the permission, a take would be silence: the start is
// refused with a message, the list stays usable, and nothing is sent or reported.
TEST(SinglePractice, WithoutAMicrophoneOrPermissionTheStartIsRefusedWithAMessage) {
    struct Case {
        const char* name;
        bool microphone;
        bool permitted;
        const char* notice;
    };
    // A machine without a capture device refuses the permission too: it is told there is no
    // microphone, not that it lacks a permission.
    for (const Case& c : {Case{"no microphone", false, true, "NoMicrophoneNotice"},
                          Case{"permission refused", true, false, "NoPermissionNotice"},
                          Case{"no device, so no permission", false, false, "NoMicrophoneNotice"}}) {
        SinglePractice p(c.microphone ? std::optional<WavData>(Voice(4)) : std::nullopt);
        p.s.permissions = FixedPermissions(c.permitted);
        p.Score("It's fine.", R"({"Score":10})");
        p.s.Tap(*p.s.Rows()[0]);
        p.s.Tap("SingleRecordStart");
        EXPECT_EQ(p.Step(), "SingleRecordStart") << c.name;
        EXPECT_TRUE(p.Shown(c.notice)) << c.name;
        EXPECT_FALSE(p.Shown("SentenseMask")) << c.name;
        p.s.Step(40);
        EXPECT_TRUE(p.s.http.RequestsTo(p.ScoringUrl("It's fine.")).empty()) << c.name;
        EXPECT_TRUE(p.s.http.RequestsTo(p.RecordUrl(7)).empty()) << c.name;
        // The message goes with the next row.
        p.s.Tap(*p.s.Rows()[1]);
        EXPECT_FALSE(p.Shown(c.notice)) << c.name;
    }
}

// The microphone goes away a moment into the take: what it gave is no reading, refused like a take
// too short (neither sent nor reported), and the learner is told there is no microphone.
TEST(SinglePractice, ATakeTheMicrophoneGaveNothingForIsNotSent) {
    auto mic = std::make_unique<testing::LosableMicrophone>(Voice(4));
    testing::LosableMicrophone& losable = *mic;
    SinglePractice p(std::move(mic));
    p.Score("It's fine.", R"({"Score":85})");
    p.s.Tap(*p.s.Rows()[0]);
    p.s.Tap("SingleRecordStart");
    p.s.Step(5);
    losable.lost = true;
    p.s.Step(60);
    p.s.Tap("SingleRecordIng");
    p.s.Step(3);
    EXPECT_EQ(p.Step(), "SingleRecordStart");
    EXPECT_TRUE(p.Shown("NoMicrophoneNotice"));
    EXPECT_TRUE(p.s.http.RequestsTo(p.ScoringUrl("It's fine.")).empty());
    EXPECT_TRUE(p.s.http.RequestsTo(p.RecordUrl(7)).empty());
    EXPECT_FALSE(p.Shown("SentenseMask"));
}

// A save the file system refuses: the learner is told, the panel is back at its start with
// the list usable, and the next take works once the directory is back.
TEST(SinglePractice, AFailedSaveSaysSoAndReturnsToTheStart) {
    SinglePractice p;
    p.Score("It's fine.", R"({"Score":85})");
    p.s.Tap(*p.s.Rows()[0]);
    p.s.Tap("SingleRecordStart");
    p.s.Step(30);
    // The cache directory replaced by a file: nothing can be written there, not even by root.
    const auto cache = p.s.t->Files().CacheDir();
    std::filesystem::remove_all(cache);
    std::ofstream(cache) << "not a directory";
    p.s.Tap("SingleRecordIng");
    p.s.Step(3);
    EXPECT_EQ(p.Step(), "SingleRecordStart");
    EXPECT_TRUE(p.Shown("SaveFailedNotice"));
    EXPECT_EQ(p.s.Find("SaveFailedNotice").GetLabel()->text, "無法儲存錄音");
    EXPECT_TRUE(p.s.http.RequestsTo(p.ScoringUrl("It's fine.")).empty());
    EXPECT_FALSE(p.s.microphone->IsRecording());
    EXPECT_FALSE(p.Shown("SentenseMask"));

    std::filesystem::remove(cache);
    std::filesystem::create_directories(cache);
    p.RecordRow(0, 1);
    p.s.Step(3);
    EXPECT_EQ(p.Step(), "SingleRecordRusult");
    EXPECT_FALSE(p.Shown("SaveFailedNotice"));
    EXPECT_EQ(p.s.http.RequestsTo(p.RecordUrl(7)).size(), 1u);
}

TEST(SinglePractice, LeavingTheSceneWhileRecordingTurnsTheMicrophoneOff) {
    SinglePractice p;
    p.s.Tap(*p.s.Rows()[0]);
    p.s.Tap("SingleRecordStart");
    p.s.Step(5);
    ASSERT_TRUE(p.s.microphone->IsRecording());
    p.s.t->LoadScene("TitleLoading");
    p.s.Step();
    EXPECT_FALSE(p.s.microphone->IsRecording());
}

TEST(SinglePractice, AnUploadThatFinishesAtOnceStillEndsOnTheResult) {
    SinglePractice p;
    p.s.http.SetDefaultDelay(0);
    p.Score("It's fine.", R"({"Score":72})", 200, 0);
    p.RecordRow(0, 1);
    EXPECT_EQ(p.Step(), "SingleRecordRusult");
    EXPECT_FALSE(p.Shown("SingleRecordSend"));
    EXPECT_EQ(p.s.Find("RecordRusultImage").GetImage()->picture, p.Panel().ResultIcon[2]);
}

// ---- 對照聽: the row's model, a pause, the take

struct Comparing : SinglePractice {
    Comparing() {
        Score("It's fine.", R"({"Score":75})");
        RecordRow(0, 1);
        s.Step(3);
    }
    CompareBtn& Compare() { return *s.Find("CompareBtn").GetComponent<CompareBtn>(); }
    std::vector<testing::Heard> Listen(std::function<void(int)> each = [](int) {}) {
        return testing::Listen(
            Compare(), [this] { s.Step(); }, std::move(each));
    }
};

TEST(SingleCompare, PlaysTheRowsModelThenAPauseThenTheTake) {
    Comparing c;
    ASSERT_EQ(c.Step(), "SingleRecordRusult");
    const auto model = c.s.Row(0).ModelClip();
    const auto take = c.Panel().myAudioClip();
    ASSERT_TRUE(model && take);
    c.s.Tap("CompareBtn");
    ASSERT_TRUE(c.Compare().Running());
    EXPECT_EQ(SoundPlayMgn::nowSource.lock(), c.Compare().Source()) << "not held by the sound arbiter";
    EXPECT_EQ(c.s.Find("CompareBtn").GetImage()->picture, style::picture::CompareStop);
    const auto heard = c.Listen();
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0].clip, model);
    EXPECT_NEAR(heard[0].frames, model->Length() * 30, 2);
    EXPECT_EQ(heard[1].clip, nullptr);
    EXPECT_NEAR(heard[1].frames, CompareBtn::PauseSeconds * 30, 1);
    EXPECT_EQ(heard[2].clip, take);
    EXPECT_NEAR(heard[2].frames, 30, 2);
    EXPECT_FALSE(c.Compare().Running());
    EXPECT_EQ(c.s.Find("CompareBtn").GetImage()->picture, style::picture::Compare);
    // The result is untouched: the take still replays on its own.
    c.s.Tap("ReplayRecordBtn");
    EXPECT_EQ(c.Panel().source->Clip(), take);
}

TEST(SingleCompare, ASecondTapAnotherSoundOrARecordingEndsItAndTheTakeNeverFollows) {
    struct Case {
        const char* what;
        bool inPause;  // else while the model plays
    };
    for (const Case& k :
         {Case{"second tap", false}, Case{"second tap", true}, Case{"row", false}, Case{"row", true},
          Case{"replay", false}, Case{"replay", true}, Case{"record", false}, Case{"record", true}}) {
        Comparing c;
        const auto take = c.Panel().myAudioClip();
        c.s.Tap("CompareBtn");
        bool done = false;
        bool takeHeard = false;
        bool intoRecording = false;
        const auto heard = c.Listen([&](int) {
            const auto phase = c.Compare().Now();
            if (!done && phase == (k.inPause ? CompareBtn::Phase::Pause : CompareBtn::Phase::Model)) {
                done = true;
                const std::string what = k.what;
                if (what == "second tap") c.s.Tap("CompareBtn");
                if (what == "row") c.s.Tap(*c.s.Rows()[0]);
                if (what == "replay") c.s.Tap("ReplayRecordBtn");
                if (what == "record") {
                    c.s.Tap("RetryRecordBtn");
                    c.s.Tap("SingleRecordStart");
                }
            }
            const auto& source = c.Compare().Source();
            if (source->IsPlaying() && source->Clip() == take) takeHeard = true;
            if (source->IsPlaying() && c.s.t->Mic().IsRecording()) intoRecording = true;
        });
        c.s.Step(60);
        EXPECT_TRUE(done) << k.what;
        EXPECT_FALSE(c.Compare().Running()) << k.what << (k.inPause ? " in the pause" : "");
        EXPECT_FALSE(takeHeard) << k.what << (k.inPause ? " in the pause" : "");
        EXPECT_FALSE(intoRecording) << k.what;
        EXPECT_FALSE(c.Compare().Source()->IsPlaying()) << k.what;
        EXPECT_LE(heard.size(), 2u) << k.what;
    }
}

TEST(SingleCompare, TheModelIsHeardAtTheLearnersSpeed) {
    Comparing c;
    ModelSpeedChoice::Choose(c.s.t->Files().DataDir(), ModelSpeed::Half);
    const auto model = c.s.Row(0).ModelClip();
    c.s.Tap("CompareBtn");
    const auto heard = c.Listen();
    ASSERT_EQ(heard.size(), 3u);
    ASSERT_TRUE(heard[0].clip);
    EXPECT_NEAR(heard[0].clip->Length(), model->Length() * 2, 0.05) << "not the slowed copy";
    EXPECT_EQ(heard[2].clip, c.Panel().myAudioClip());
}

// ---- the level meter while recording

// What the microphone hears, stretch by stretch at 8 kHz: a 200 Hz tone of `amplitude` (0:
// silence; 1 or more: clipped at full scale, as a saturated input reads).
WavData Heard(const std::vector<std::pair<double, float>>& stretches) {
    WavData wav;
    wav.frequency = 8000;
    wav.channels = 1;
    for (const auto& [seconds, amplitude] : stretches) {
        const auto n = static_cast<int>(seconds * 8000);
        for (int i = 0; i < n; ++i) {
            const double v = amplitude * std::sin(2 * 3.14159265358979 * 200 * i / 8000.0);
            wav.samples.push_back(static_cast<float>(std::clamp(v, -1.0, 32767.0 / 32768)));
        }
    }
    return wav;
}

TEST(RecordLevelMeter, ReactsToSpeechTurnsRedWhenClippedSaysTooQuietAndChangesNothingRecorded) {
    // Speech, clipping, then silence.
    const WavData voice = Heard({{1.0, 0.3f}, {0.3, 1.5f}, {2.2, 0}});
    SinglePractice p(voice);
    p.Score("It's fine.", R"({"Score":70})");
    Element& track = p.s.Find("RecordLevelMeter");
    auto& meter = *track.GetComponent<RecordLevelMeter>();
    Element& fill = p.s.Find("RecordLevel");
    Element& quiet = p.s.Find("TooQuietNotice");
    EXPECT_EQ(quiet.GetLabel()->text, "聲音太小");
    p.s.Tap(*p.s.Rows()[0]);
    p.s.Tap("SingleRecordStart");
    ASSERT_TRUE(track.ActiveInTree()) << "no meter while recording";
    p.s.Step(15);
    const float speaking = fill.SizeDelta().x / track.Width();
    EXPECT_NEAR(speaking, LevelMeter::BarFraction(-13.5f), 0.03f) << "a tone at 0.3 reads -13.5 dBFS";
    EXPECT_EQ(fill.GetImage()->color, style::ScoreGood);
    EXPECT_FALSE(quiet.ActiveInTree());
    p.s.Step(18);  // into the clipped stretch
    EXPECT_TRUE(meter.Meter().Clipping());
    EXPECT_EQ(fill.GetImage()->color, style::Record) << "clipping is not red";
    EXPECT_TRUE(p.s.Find("RecordLevelPeak").ActiveInTree());
    p.s.Step(30 * 1);  // 0.9 s of silence
    EXPECT_FALSE(quiet.ActiveInTree()) << "too quiet before 1.5 s";
    EXPECT_LT(fill.SizeDelta().x, 1.0f);
    p.s.Step(30 * 1);  // 1.9 s of silence
    EXPECT_TRUE(quiet.ActiveInTree());
    EXPECT_EQ(fill.GetImage()->color, style::ScoreGood) << "red a second after the last clipped sample";
    p.s.Tap("SingleRecordIng");
    p.s.Step(3);
    // What is saved and sent is what the microphone gave, untouched by the meter.
    const auto sent = p.s.http.RequestsTo(p.ScoringUrl("It's fine."));
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_TRUE(sent[0].body);
    const auto file = ReadWav(*sent[0].body);
    ASSERT_TRUE(file);
    ASSERT_GT(file->Frames(), 8000 * 3);
    for (int i = 0; i < file->Frames(); ++i) {
        // (16 bits in the file, scaled by 32767 on the way: a step or two of rounding.)
        ASSERT_NEAR(file->samples[static_cast<std::size_t>(i)], voice.samples[static_cast<std::size_t>(i)],
                    2.5f / 32768)
            << i;
    }
    // At rest again: the next take starts with an empty bar and no notice.
    p.s.Tap("RetryRecordBtn");
    p.s.Tap("SingleRecordStart");
    EXPECT_FALSE(quiet.ActiveInTree());
    EXPECT_LT(meter.Meter().Peak(), 0.01f);
}

}  // namespace
}  // namespace quillora
