#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "lesson/option_widgets.hpp"
#include "platform/audio/wav_reader.hpp"
#include "speech/single_record_ui.hpp"
#include "speech/voice_scoring.hpp"
#include "tests/lesson/lesson_fixture.hpp"
#include "tests/support/losable_microphone.hpp"
#include "tests/support/mp3_fixture.hpp"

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
    std::ifstream f(p.s.t->Files().CacheDir() / "myfile.wav", std::ios::binary);
    const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(f), {}};
    EXPECT_EQ(scoring[0].body, file);
    EXPECT_EQ(file.size(), 44u + 2u * 16000u);  // two seconds at 8 kHz

    // The learning record names the sentence's own number.
    const auto records = p.s.http.RequestsTo(p.RecordUrl(7));
    ASSERT_EQ(records.size(), 1u);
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
          {R"({"Id":"r-2","Score":[80]})", 200}}) {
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

}  // namespace
}  // namespace quillora
