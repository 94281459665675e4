/*
 * Checks the daily sentence's audio button and the record panel by driving the whole scene: taps
 * and keys go in, frames are stepped, and the resulting requests, log lines, pictures and clips
 * are compared. Practice wraps a screen opened on 1 May 2018 and gives the usual order of calls:
 * Score registers a reply, Open slides the panel up, Record makes a take, and the screen's Settle
 * waits for the answer. Pages count from 0 and sentences from 1, so page 2 shows "Today sentence
 * 3.". A frame is a thirtieth of a second unless a test passes another step, which turns frame
 * counts into times and sample counts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "app/system_setting.hpp"
#include "arbiter/sound_play_mgn.hpp"
#include "daily/record_rusult_beta.hpp"
#include "daily/speak_animations.hpp"
#include "platform/audio/mp3_decoder.hpp"
#include "playback/clip_download.hpp"
#include "playback/compare_btn.hpp"
#include "playback/slowed_clips.hpp"
#include "speech/score_feedback.hpp"
#include "speech/sound_table.hpp"
#include "speech/voice_recorder.hpp"
#include "speech/voice_scoring.hpp"
#include "speech/word_card.hpp"
#include "tests/daily/daily_fixture.hpp"
#include "tests/support/compare_listener.hpp"
#include "tests/support/mp3_fixture.hpp"

namespace quillora {
namespace {

using testing::DailyScreen;
using testing::Voice;

// The error text stays empty, so a status such as 500 stands for a server's answer and not for a
// broken connection. The delay counts frames, which lets a test act while the request is still in
// flight.
FakeReply Text(const std::string& body, long status = 200, int delay = 1) {
    return FakeReply{status, std::vector<std::uint8_t>(body.begin(), body.end()), "", delay};
}

// Compares the whole line, so a sentence's text is found where it was logged alone and not inside
// a longer message. LoggedStart below is for lines whose tail varies.
bool Logged(DailyScreen& s, const std::string& line) {
    const auto& log = s.t->Log().AllLines();
    return std::find(log.begin(), log.end(), line) != log.end();
}

// A line that begins with `start`.
bool LoggedStart(DailyScreen& s, const std::string& start) {
    const auto& log = s.t->Log().AllLines();
    return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
}

// ---- the sentence audio

struct AddressCase {
    const char* name;
    // No value stands for a sentence without a date, which has to give no address just as an empty
    // date does.
    std::optional<std::string> date;
    int no;
    std::string path;  // empty: no address
    // GoogleTest prints a parameter through this; without it a failure would show the struct as
    // raw bytes.
    friend void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }
};

class AudioAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AudioAddress, ComesFromEightDigitsOfTheDateOnly) {
    SpeakSentence s;
    s.Date = GetParam().date;
    s.No = GetParam().no;
    const std::string base = "http://store.test/dailysentence/";
    // The base is put in front only when a path is expected, so a rejected date must yield an
    // empty string and not the bare base address.
    EXPECT_EQ(EveryDaySpeakSound::AudioAddress(base, s),
              GetParam().path.empty() ? "" : base + GetParam().path);
}

// Several rejected dates have exactly eight characters, for instance "2018-5-1", "../../x/" and
// "2018O5O1" with the letter O, so a check on length alone would let them through. The sentence
// number is neither padded nor cut: 3 stays one digit and 12345 goes in whole.
INSTANTIATE_TEST_SUITE_P(
    Dates, AudioAddress,
    ::testing::Values(AddressCase{"Plain", "20180501", 3, "2018/05/01_3.mp3"},
                      AddressCase{"LargeNumber", "20261224", 12345, "2026/12/24_12345.mp3"},
                      AddressCase{"Short", "2018050", 3, ""}, AddressCase{"Long", "201805011", 3, ""},
                      AddressCase{"Separated", "2018-5-1", 3, ""}, AddressCase{"PathInIt", "../../x/", 3, ""},
                      AddressCase{"QueryInIt", "2018?a=b", 3, ""}, AddressCase{"Letters", "2018O5O1", 3, ""},
                      AddressCase{"Empty", "", 3, ""}, AddressCase{"Missing", std::nullopt, 3, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DailyAudio, ATapDownloadsAndPlaysTheSentenceOfThePageInView) {
    DailyScreen s;
    s.OpenOn(2018, 5, 1);
    s.Slider().NowPage = 2;
    s.Step();
    EveryDaySpeakSound& sound = s.Sound();
    EXPECT_EQ(sound.AudioUrl(), s.StoreBase() + "2018/05/01_3.mp3");
    EXPECT_EQ(sound.NowSentenceEn, "Today sentence 3.");
    EXPECT_EQ(s.Panel().SpeakSentence, "Today sentence 3.");
    // Opening the scene made requests of its own; clearing them leaves the tap's request as the
    // one to count.
    s.http.ClearRequests();
    s.Tap("EveryDaySpeakSound");
    EXPECT_TRUE(Logged(s, "sound"));
    ASSERT_EQ(s.http.Requests().size(), 1u);
    EXPECT_EQ(s.http.Requests()[0].url, s.StoreBase() + "2018/05/01_3.mp3");
    EXPECT_TRUE(s.http.Requests()[0].headers.empty());
    EXPECT_EQ(s.http.Requests()[0].deadline, RequestDeadlines::SentenceAudio);
    EXPECT_EQ(s.http.Requests()[0].maxResponseBytes, ReplyCaps::SentenceAudio);
    // Tap has already run one frame, so with the default delay the clip is heard by the second
    // frame.
    s.Step();
    ASSERT_TRUE(sound.source && sound.source->IsPlaying());
    EXPECT_EQ(SoundPlayMgn::nowSource.lock(), sound.source);
    // The picture names follow the state and not the action: PlayBtn is shown while the clip
    // sounds and PauseBtn once it has stopped.
    EXPECT_EQ(sound.MyIcon->GetImage()->picture, sound.PlayBtn);
    // Turning the page stops it.
    s.Slider().NowPage = 3;
    s.Step();
    EXPECT_FALSE(sound.source->IsPlaying());
    EXPECT_EQ(sound.MyIcon->GetImage()->picture, sound.PauseBtn);
}

TEST(DailyAudio, EveryTapDownloadsAgainAndTheLastToArrivePlays) {
    DailyScreen s;
    s.OpenOn(2018, 5, 1);
    s.Tap("EveryDaySpeakSound");
    s.Step(5);
    ASSERT_TRUE(s.Sound().source->IsPlaying());
    // Three frames of delay make the silence between the stop and the new start visible: Tap runs
    // the first of them and Step(2) the other two.
    s.ServeAudio(2018, 5, 1, 1, 3);
    s.Tap("EveryDaySpeakSound");  // stops at once, plays anew when the download is there
    EXPECT_FALSE(s.Sound().source->IsPlaying());
    s.Step(2);
    EXPECT_TRUE(s.Sound().source->IsPlaying());
    // Under 0.1 s, three frames, the clip must have begun again; resuming would carry on from the
    // five or so frames already played.
    EXPECT_LT(s.Sound().source->Time(), 0.1f);
    EXPECT_EQ(s.http.RequestsTo(s.StoreBase() + "2018/05/01_1.mp3").size(), 2u);
    // A new day stops the sentence too.
    s.ServeDay(2018, 5, 2, DailyScreen::FiveSentences("Next"));
    s.SetToday(2018, 5, 2);
    s.Ctrl().changeSelectDate({2018, 5, 2});
    s.Settle();
    s.Step();
    EXPECT_FALSE(s.Sound().source->IsPlaying());
}

TEST(DailyAudio, AudioThatCannotBeHadPlaysNothing) {
    DailyScreen s;
    s.SetToday(2018, 5, 1);
    auto sentences = DailyScreen::FiveSentences("Today");
    sentences[1].date = "2018/5/1";  // no address can be formed
    s.ServeDay(2018, 5, 1, sentences);
    // These replace replies that ServeDay has just set up for the same addresses, so they must
    // come after it. Sentence 2 needs none, because its own date kept ServeDay from serving audio
    // for it.
    s.http.ReplyError(s.StoreBase() + "2018/05/01_1.mp3", "timed out");
    s.http.ReplyText(s.StoreBase() + "2018/05/01_3.mp3", "not an mp3 at all");
    // Open and not OpenOn, which would serve five plain sentences over these.
    s.Open();
    s.Step();
    s.Settle();
    for (int page : {0, 1, 2}) {
        s.Slider().NowPage = page;
        s.Step();
        s.http.ClearRequests();
        s.Tap("EveryDaySpeakSound");
        s.Settle();
        s.Step();
        EXPECT_FALSE(s.Sound().source->IsPlaying()) << "page " << page;
        // Page 1 makes no request, as "2018/5/1" gives no address. The other two ask once and fail
        // afterwards, one in transport and one in decoding.
        EXPECT_EQ(s.http.Requests().size(), page == 1 ? 0u : 1u) << "page " << page;
    }
}

// The daily sentence's clip is a sentence's like a lesson row's: one longer than a sentence may
// last is refused before it is decoded, and the rest is decoded a slice a frame.
TEST(DailyAudio, AClipTooLongForASentenceIsRefusedLikeARowsClip) {
    DailyScreen s;
    s.OpenOn(2018, 5, 1);
    // One second over the limit: 121 s against the 120.0 s named in the log line. Set after
    // OpenOn, so that it replaces the short clip served there.
    s.http.ReplyBytes(s.StoreBase() + "2018/05/01_1.mp3",
                      testing::MakeMp3(static_cast<float>(SentenceClipSeconds + 1), 8000));
    s.Tap("EveryDaySpeakSound");
    s.Settle();
    s.Step();
    EXPECT_FALSE(s.Sound().source && s.Sound().source->IsPlaying());
    // A refused clip must leave no job behind, or later frames would go on decoding it.
    EXPECT_EQ(Mp3Decoder::Pending(), 0u);
    const auto log = s.t->Log().AllLines();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
        return line.find("daily sentence audio failed") != std::string::npos &&
               line.find("longer than the 120.0 s allowed") != std::string::npos;
    }));
    // A clip of a sentence's length still plays.
    s.ServeAudio(2018, 5, 1, 1);
    s.Tap("EveryDaySpeakSound");
    s.Settle();
    s.Step();
    EXPECT_TRUE(s.Sound().source->IsPlaying());
}

TEST(DailyAudio, SlowedTheSentencePlaysAtItsSpeedFromACopyMadeOnce) {
    DailyScreen s;
    // Set before OpenOn, which copies the clip into the day's replies.
    s.mp3 = testing::MakeMp3(1.5f);
    s.OpenOn(2018, 5, 1);
    // The speed control is in the title bar, as on the lesson screen.
    EXPECT_TRUE(s.Shown("ModelSpeedBtn"));
    s.Tap("ModelSpeedBtn");  // 1× → 0.75×
    auto& clips = *s.Find("SlowedClips").GetComponent<SlowedClips>();
    s.Tap("EveryDaySpeakSound");
    s.Settle();
    // The slowed copy is made over a number of frames after the download, so the wait is for
    // playback itself, with 30 frames as the limit.
    for (int i = 0; i < 30 && !s.Sound().source->IsPlaying(); ++i) s.Step();
    ASSERT_TRUE(s.Sound().source->IsPlaying());
    const auto slowed = s.Sound().source->Clip();
    const auto recorded = DecodeMp3(s.mp3, "recorded");
    ASSERT_TRUE(recorded);
    // 1.5 s played at 0.75 lasts 2 s. The length is taken from the decoded MP3, because an encoded
    // clip need not be exactly as long as was asked for.
    EXPECT_NEAR(slowed->Length(), recorded->Length() / 0.75, 0.05);
    EXPECT_EQ(clips.Held(), 1u);
    // Every tap downloads again; the copy is not made again.
    s.Tap("EveryDaySpeakSound");
    s.Step(2);
    EXPECT_TRUE(s.Sound().source->IsPlaying());
    // The same clip object and not just one of equal length: the second download found the copy
    // already held.
    EXPECT_EQ(s.Sound().source->Clip(), slowed);
    EXPECT_EQ(s.http.RequestsTo(s.StoreBase() + "2018/05/01_1.mp3").size(), 2u);
    EXPECT_EQ(clips.Held(), 1u);

    // A page turned while the next copy is made: that sentence does not play over the new page.
    clips.FrameWork = std::chrono::microseconds(0);
    s.Slider().NowPage = 1;
    s.Step();
    s.Tap("EveryDaySpeakSound");
    s.Step(2);
    // The zero FrameWork set above keeps the copy from being done within a frame or two. Were it
    // ready before the page is turned, the check at the end would prove nothing about a copy that
    // comes late.
    ASSERT_GT(clips.Pending(), 0u);
    s.Slider().NowPage = 2;
    // The copy is left to finish, so that its completion while another page is in view is what
    // gets tested.
    for (int i = 0; i < 300 && clips.Pending() > 0; ++i) s.Step();
    s.Step();
    EXPECT_FALSE(s.Sound().source->IsPlaying());
}

// ---- the record panel

struct Practice {
    explicit Practice(const std::string& mode = "official", float voiceSeconds = 4)
        : Practice(Voice(voiceSeconds), mode) {}
    // With what the microphone hears.
    explicit Practice(WavData voice, const std::string& mode = "official") : s(std::move(voice)) {
        // Set before OpenOn copies it into the replies. Four seconds are 120 frames, and Open
        // alone uses 41 of them.
        s.mp3 = testing::MakeMp3(4);  // long enough to still play when a recording starts
        s.OpenOn(2018, 5, 1, mode);
    }
    // The sentence's text goes into the address, so a take scored against another sentence would
    // be posted elsewhere and the request expected here would not be found.
    std::string ScoringUrl(const std::string& text) { return ScoringAddress(s.ScorerBase(), text); }
    void Score(const std::string& text, FakeReply reply) { s.http.Reply(ScoringUrl(text), std::move(reply)); }
    // One frame for the tap and 40 more, enough for the panel's slide to end: it lasts 32 frames
    // at 60 a second, a little over half a second.
    void Open() {
        s.Tap("EveryDaySpeakRecord");
        s.Step(40);
    }
    // Records for `frames` frames and stops.
    void Record(int frames = 60) {
        // Each tap runs one frame, so the stop arrives `frames` frames after the start: 60 frames
        // record 2 s, 16000 samples at 8 kHz, and 45 record 12000. The panel has to be open and on
        // its start step beforehand.
        s.Tap("EveryDaySpeakRecordStart");
        s.Step(frames - 1);
        s.Tap("EveryDaySpeakRecordIng");
    }
    Element& BandPicture() { return s.Find("RecordRusultImage"); }
    DailyScreen s;
};

// R on the closed panel opens it and starts the recording of the page in view; a second R ends
// it, as the stop control would. A finger's tap on 開口練習 only opens the panel.
TEST(DailyPractice, RWithThePanelDownOpensItAndRecords) {
    Practice p;
    p.Score("Today sentence 2.", Text(R"({"Id":"r1","Score":72,"WordScores":[70,74,71]})"));
    p.s.t->Keys().Press(Key::Right);
    p.s.Step(30);
    ASSERT_EQ(p.s.Slider().NowPage, 1);
    p.s.t->Keys().Press(Key::R);
    p.s.Step();
    EXPECT_EQ(p.s.PanelStep(), "EveryDaySpeakRecordIng");
    EXPECT_TRUE(p.s.Shown("SentenseMask"));
    // The recording is already running while the panel slides up, so these frames belong to the
    // take. With the 20 below it comes to about two seconds, well past a length that is turned
    // away as too short.
    p.s.Step(40);
    EXPECT_TRUE(p.s.Shown("EveryDaySpeakRecordClose")) << "the panel did not open";
    p.s.Step(20);
    p.s.t->Keys().Press(Key::R);
    p.s.Step();
    EXPECT_EQ(p.s.PanelStep(), "EveryDaySpeakRecordSend");
    p.s.Settle();
    EXPECT_EQ(p.s.PanelStep(), "EveryDaySpeakRecordRusult");
    EXPECT_EQ(p.s.http.RequestsTo(p.ScoringUrl("Today sentence 2.")).size(), 1u);

    // Building a second screen resets the process-wide values that `p` uses as well, so `p` is not
    // touched from here on.
    Practice tapped;
    tapped.Open();
    EXPECT_EQ(tapped.s.PanelStep(), "EveryDaySpeakRecordStart");
}

TEST(DailyPractice, ScoresTheSentenceOfThePageInView) {
    Practice p;
    // The reply names a picture so that the last check can show it is not fetched in the run mode
    // "official".
    p.Score("Today sentence 2.",
            Text(R"({"Id":"r1","Score":72,"WordScores":[70,74,71],"ImageUrl":"http://x/i.png"})"));
    p.s.Slider().NowPage = 1;
    p.s.Step();
    // The sentence audio plays; starting a recording leaves it alone.
    p.s.Tap("EveryDaySpeakSound");
    p.s.Step();
    ASSERT_TRUE(p.s.Sound().source->IsPlaying());
    p.Open();
    EXPECT_EQ(p.s.PanelStep(), "EveryDaySpeakRecordStart");
    p.s.Tap("EveryDaySpeakRecordStart");
    EXPECT_EQ(p.s.PanelStep(), "EveryDaySpeakRecordIng");
    EXPECT_EQ(SoundPlayMgn::nowSource.lock(), p.s.Sound().source);
    p.s.Step();
    EXPECT_TRUE(p.s.Sound().source->IsPlaying());
    // While recording the pages, the audio button and the close button are covered.
    EXPECT_TRUE(p.s.Shown("SentenseMask"));
    EXPECT_TRUE(p.s.Shown("SoundbtnMask"));
    EXPECT_TRUE(p.s.Shown("RecordbtnMask"));
    p.s.Step(58);  // the stop comes 60 frames after the start
    p.s.Tap("EveryDaySpeakRecordIng");
    EXPECT_EQ(p.s.PanelStep(), "EveryDaySpeakRecordSend");
    EXPECT_FALSE(p.s.Shown("SentenseMask"));
    EXPECT_FALSE(p.s.Shown("SoundbtnMask"));
    EXPECT_TRUE(p.s.Shown("RecordbtnMask"));  // until the score is back
    p.s.Settle();
    EXPECT_EQ(p.s.PanelStep(), "EveryDaySpeakRecordRusult");
    EXPECT_FALSE(p.s.Shown("RecordbtnMask"));
    EXPECT_EQ(p.BandPicture().GetImage()->picture, p.s.Panel().ResultIcon[2]);
    EXPECT_EQ(p.s.Panel().myResult.Id, "r1");

    const auto scoring = p.s.http.RequestsTo(p.ScoringUrl("Today sentence 2."));
    ASSERT_EQ(scoring.size(), 1u);
    EXPECT_EQ(scoring[0].method, "POST");
    EXPECT_TRUE(scoring[0].headers.empty());
    // The take is written to the cache and the bytes of that file are what gets posted, so body
    // and file must agree byte for byte.
    std::ifstream f(p.s.t->Files().CacheDir() / "myfile.wav", std::ios::binary);
    const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(f), {}};
    EXPECT_EQ(scoring[0].body, file);
    // A 44-byte WAV header and 16-bit samples: 16000 samples of 2 bytes make 32044 bytes in all.
    EXPECT_EQ(file.size(), 44u + 2u * 16000u);  // two seconds at 8 kHz
    EXPECT_TRUE(Logged(p.s, "waiting"));
    EXPECT_TRUE(Logged(p.s, "Today sentence 2."));
    EXPECT_TRUE(Logged(p.s, FloatText(p.s.Panel().timeSinceRecordStarted())));
    EXPECT_TRUE(Logged(p.s, (p.s.t->Files().CacheDir() / "myfile.wav").string()));
    // No learning record from this screen, and in the run mode "official" no details.
    EXPECT_EQ(p.s.http.Requests().back().url, p.ScoringUrl("Today sentence 2."));
    EXPECT_FALSE(p.s.Shown("RecordRusultRoot"));
    EXPECT_TRUE(p.s.Shown("RecordRusultImage"));
    EXPECT_EQ(p.s.Find("RecordRusultScore").GetLabel()->text, "");
    EXPECT_TRUE(p.s.http.RequestsTo("http://x/i.png").empty());
}

// A result is its sentence's: turning to another page takes it away (the panel is ready for the
// sentence in view), and so does a new day.
TEST(DailyPractice, TurningThePageAfterAResultTakesItAway) {
    Practice p;
    p.Score("Today sentence 1.", Text(R"({"Score":90,"WordScores":[90,90,90]})"));
    p.Open();
    p.Record();
    p.s.Settle();
    ASSERT_EQ(p.s.PanelStep(), "EveryDaySpeakRecordRusult");
    // Establishes that the number was on screen, or its absence after the page turn would say
    // nothing.
    ASSERT_TRUE(p.s.Shown("ResultScoreNumber"));
    p.s.Slider().NowPage = 4;
    p.s.Step(2);
    EXPECT_EQ(p.s.PanelStep(), "EveryDaySpeakRecordStart");
    EXPECT_EQ(p.s.Panel().SpeakSentence, "Today sentence 5.");
    EXPECT_FALSE(p.s.Shown("ResultScoreNumber"));
    EXPECT_FALSE(p.s.Shown("ResultAdvice"));
    // Back on the first page the old result does not come back either.
    p.s.Slider().NowPage = 0;
    p.s.Step(2);
    EXPECT_EQ(p.s.PanelStep(), "EveryDaySpeakRecordStart");
}

// The sentence is fixed when a recording starts: a day that arrives while the take is recorded
// and scored waits (the pages and the sentence stay), the take is scored against its own
// sentence, and the day shows once the panel is ready again.
TEST(DailyPractice, ADayArrivingDuringATakeWaitsUntilThePanelIsReady) {
    Practice p;
    p.Score("Today sentence 2.", Text(R"({"Score":80,"WordScores":[80,80,80]})", 200, 8));
    p.s.Slider().NowPage = 1;
    p.s.Step();
    p.Open();
    // Due three frames after the request, well inside the 30 recorded below. It is served before
    // the day is picked, so the reply is there when the request goes out.
    p.s.ServeDay(2018, 4, 30, DailyScreen::FiveSentences("Other"), 3);
    p.s.Tap("EveryDaySpeakRecordStart");
    p.s.Ctrl().changeSelectDate({2018, 4, 30});  // arrives three frames later, mid-take
    p.s.Step(30);
    EXPECT_EQ(p.s.PageText(1), "Today sentence 2.");
    EXPECT_EQ(p.s.Slider().NowPage, 1);
    EXPECT_FALSE(p.s.Shown("DayLoadCover"));
    p.s.Tap("EveryDaySpeakRecordIng");
    // With the tap's own frame this is four of the scorer's eight, so the take is still being
    // scored while the page is looked at.
    p.s.Step(3);
    EXPECT_EQ(p.s.PageText(1), "Today sentence 2.") << "the day came while the take was sent";
    p.s.Settle();
    p.s.Step();
    EXPECT_EQ(p.s.PanelStep(), "EveryDaySpeakRecordRusult");
    EXPECT_EQ(p.s.http.RequestsTo(p.ScoringUrl("Today sentence 2.")).size(), 1u);
    EXPECT_TRUE(p.s.http.RequestsTo(p.ScoringUrl("Other sentence 1.")).empty());
    // Page 0 is not the page in view, but it changes with the rest of the day, so its text shows
    // whether the new day has been put in.
    EXPECT_EQ(p.s.PageText(0), "Today sentence 1.") << "the result belongs to the page on screen";
    // Ready again: the day that waited shows, from its first page.
    p.s.Tap("RetryRecordBtn");
    p.s.Step();
    EXPECT_EQ(p.s.PageText(0), "Other sentence 1.");
    EXPECT_EQ(p.s.Slider().NowPage, 0);
    // The panel takes over the new sentence a frame after the pages have changed.
    p.s.Step();
    EXPECT_EQ(p.s.Panel().SpeakSentence, "Other sentence 1.");
}

// A day picked just before the panel opens: nothing can be recorded until it has arrived, so no
// take can be scored against a sentence that is about to go.
TEST(DailyPractice, NoRecordingWhileTheDayLoads) {
    Practice p;
    // The delay of 100 frames outlasts the 43 spent before the first Settle (41 in Open, one step,
    // one tap), and the rest fits in Settle's 60.
    p.s.ServeDay(2018, 4, 30, DailyScreen::FiveSentences("Other"), 100);
    p.s.Ctrl().changeSelectDate({2018, 4, 30});
    p.Open();
    p.s.Step();
    EXPECT_TRUE(p.s.Shown("EveryDaySpeakRecordStartCover"));
    // Tap goes through hit testing, so it meets the cover as a finger would.
    p.s.Tap("EveryDaySpeakRecordStart");
    EXPECT_EQ(p.s.PanelStep(), "EveryDaySpeakRecordStart");
    // The microphone is asked as well as the panel: a panel that stays on its start step could
    // still have opened the device.
    EXPECT_FALSE(p.s.t->Mic().IsRecording());
    p.s.Settle();
    p.s.Step(2);
    EXPECT_FALSE(p.s.Shown("EveryDaySpeakRecordStartCover"));
    p.s.Tap("EveryDaySpeakRecordStart");
    EXPECT_EQ(p.s.PanelStep(), "EveryDaySpeakRecordIng");
    EXPECT_EQ(p.s.Panel().SpeakSentence, "Other sentence 1.");
}

struct BandCase {
    const char* name;
    float score;
    int band;
    friend void PrintTo(const BandCase& c, std::ostream* os) { *os << c.name; }
};

// The cases sit on both sides of 60 and 80, and each boundary belongs to the upper band. The
// change from band 1 to band 2 lies between them: elsewhere in these tests 65 gives picture 1 and
// 72 gives picture 2.
class DailyBand : public ::testing::TestWithParam<BandCase> {};

TEST_P(DailyBand, PicksTheResultPicture) {
    Practice p;
    // The reply carries no word scores, which is accepted. std::to_string writes 60 as 60.000000,
    // the same number to a JSON reader.
    p.Score("Today sentence 1.", Text("{\"Score\":" + std::to_string(GetParam().score) + "}"));
    p.Open();
    p.Record();
    p.s.Settle();
    EXPECT_EQ(p.BandPicture().GetImage()->picture,
              p.s.Panel().ResultIcon[static_cast<std::size_t>(GetParam().band)]);
}

INSTANTIATE_TEST_SUITE_P(Scores, DailyBand,
                         ::testing::Values(BandCase{"Below60", 59.9f, 0}, BandCase{"Exactly60", 60, 1},
                                           BandCase{"Below80", 79.9f, 2}, BandCase{"Exactly80", 80, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FailedScore {
    const char* name;
    FakeReply reply;
    // The start of the expected log line; more detail may follow it, as after "unusable: ".
    std::string logged;
    friend void PrintTo(const FailedScore& c, std::ostream* os) { *os << c.name; }
};

class DailyScoringFails : public ::testing::TestWithParam<FailedScore> {};

// A reply that cannot be used ends on the result with no band and no details (nothing of the
// previous take's beside the failure, even in the run mode "beta"), the mask lifted, the
// recording ready for replay, the cause in the log and no "scored" line.
TEST_P(DailyScoringFails, EndsOnTheResultLikeAFailedRequest) {
    Practice p("beta");
    // A first take that succeeds leaves a band picture, details and a score behind, so the checks
    // after the second take can tell cleared from not yet set.
    p.Score("Today sentence 1.", Text(R"({"Score":65,"WordScores":[60,70]})"));
    p.Open();
    p.Record();
    p.s.Settle();
    ASSERT_EQ(p.BandPicture().GetImage()->picture, p.s.Panel().ResultIcon[1]);
    ASSERT_EQ(p.s.Find("RecordRusultScore").GetLabel()->text, "Total : 65\r\nWord : 60_70");
    p.s.Tap("RetryRecordBtn");
    // A marker, so that the empty text found later must have been written during the next take and
    // not left by the retry.
    p.s.Find("RecordRusultScore").GetLabel()->text = "earlier";
    p.Score("Today sentence 1.", GetParam().reply);
    // Empties the log's buffer, because the first take logged its sentence as scored and the count
    // further down must cover the second take's lines alone.
    p.s.t->Log().TakeLines();
    p.Record(45);
    p.s.Settle();
    EXPECT_EQ(p.s.PanelStep(), "EveryDaySpeakRecordRusult");
    EXPECT_TRUE(p.s.Shown("ScoringFailedNotice"));
    EXPECT_EQ(p.BandPicture().GetImage()->picture, style::picture::NoScore);
    EXPECT_TRUE(p.s.Shown("RecordRusultImage"));
    EXPECT_FALSE(p.s.Shown("RecordRusultRoot"));
    EXPECT_EQ(p.s.Find("RecordRusultScore").GetLabel()->text, "");
    // Either no raw image or one without a texture will do, since the first take named no picture
    // and one may not have been made.
    EXPECT_FALSE(p.s.Find("RecordRusultScoreImage").GetRawImage() &&
                 p.s.Find("RecordRusultScoreImage").GetRawImage()->texture);
    // The last usable result stays in the panel's data: a failure changes what is shown, not
    // myResult.
    EXPECT_EQ(p.s.Panel().myResult.Score, 65);
    EXPECT_FALSE(p.s.Shown("RecordbtnMask"));
    EXPECT_TRUE(LoggedStart(p.s, GetParam().logged));
    const auto lines = p.s.t->Log().TakeLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Today sentence 1."), 0)
        << "a failed scoring logged as scored";
    p.s.Tap("ReplayRecordBtn");
    ASSERT_TRUE(p.s.Panel().source->IsPlaying());
    // 45 frames are 1.5 s, 12000 samples at 8 kHz; the first take's 60 frames would give 16000.
    EXPECT_EQ(p.s.Panel().source->Clip()->Samples(), 12000);  // the new, shorter recording
}

// The first two are logged by their status or transport error, while the others arrive with status
// 200 and turn out unusable. 1e300 is valid JSON and fits a double but not a float. A reply
// without Score is refused as well, not taken for a score of 0.
INSTANTIATE_TEST_SUITE_P(
    Replies, DailyScoringFails,
    ::testing::Values(
        FailedScore{"ServerError", Text("{}", 500), "HTTP 500"},
        FailedScore{"Transport", FakeReply{0, {}, "Connection refused", 1}, "Connection refused"},
        FailedScore{"NotJson", Text("<html>busy</html>"), "the scoring reply is unusable: "},
        FailedScore{"NotAnObject", Text("[85]"), "the scoring reply is unusable: "},
        FailedScore{"NoScore", Text(R"({"Id":"r2","WordScores":[1]})"), "the scoring reply is unusable: "},
        FailedScore{"ScoreNotFinite", Text(R"({"Score":1e300})"), "the scoring reply is unusable: "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DailyPractice, ATakeThatCannotBeReadIsAFailedScoringAndNothingIsPosted) {
    Practice p;
    p.Score("Today sentence 1.", Text(R"({"Id":"r1","Score":85,"WordScores":[90,72.5,88]})"));
    // The take is read back from the cache through the same HTTP layer, under a file address, so a
    // failed read can be staged like a failed download. The good score above would be there for
    // the take if it were posted.
    p.s.http.ReplyError(FileAddress(p.s.t->Files().CacheDir() / "myfile.wav"),
                        "Couldn't read a file:// file");
    p.Open();
    p.Record();
    p.s.Settle();
    EXPECT_EQ(p.s.PanelStep(), "EveryDaySpeakRecordRusult");
    EXPECT_TRUE(p.s.Shown("ScoringFailedNotice"));
    EXPECT_TRUE(p.s.http.RequestsTo(p.ScoringUrl("Today sentence 1.")).empty())
        << "an unreadable take was posted";
    EXPECT_FALSE(p.s.Shown("RecordbtnMask"));
}

TEST(DailyPractice, BetaShowsTheScoresAndTheScorersPicture) {
    Practice p("beta");
    const std::string image = "http://scorer.test/media/r1.png";
    // The raw string stops inside the ImageUrl value; the address, the closing quote and the brace
    // are joined on after it.
    p.Score("Today sentence 1.",
            Text(R"({"Id":"r1","Score":85,"WordScores":[90,72.5,88],"ImageUrl":")" + image + "\"}"));
    p.s.http.ReplyBytes(image, testing::MakePng(48, 20, {10, 200, 30, 255}));
    p.Open();
    p.Record();
    p.s.Settle();
    p.s.Step();
    EXPECT_EQ(p.s.Find("RecordRusultScore").GetLabel()->text, "Total : 85\r\nWord : 90_72.5_88");
    EXPECT_TRUE(p.s.Shown("RecordRusultRoot"));
    EXPECT_FALSE(p.s.Shown("RecordRusultImage"));
    const auto requests = p.s.http.RequestsTo(image);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].headers.empty());
    const RawImage* raw = p.s.Find("RecordRusultScoreImage").GetRawImage();
    ASSERT_TRUE(raw != nullptr && raw->texture);
    EXPECT_EQ(raw->texture->width, 48);
    EXPECT_EQ(raw->texture->height, 20);
    // One channel of the first pixel, green, is enough to show that the bytes were decoded: PNG is
    // lossless and keeps 200 exactly.
    EXPECT_EQ(raw->texture->rgba[1], 200);

    // A picture that cannot be had, bytes that are no picture, a picture cut short or one wider
    // than the scorer's picture may be leave none: the earlier take's would stand beside this
    // take's scores.
    std::vector<std::uint8_t> cut = testing::MakePng(48, 20, {10, 200, 30, 255});
    // Half of the file still begins like a PNG, so looking at the first bytes is not enough to
    // turn it away.
    cut.resize(cut.size() / 2);
    // The last picture is one pixel too wide and 2 high, so it is the width alone that gets it
    // refused.
    const FakeReply replies[] = {
        FakeReply{404, {}, "", 1}, Text("GIF89a not really"), FakeReply{200, cut, "", 1},
        FakeReply{200, testing::MakePng(RecordRusultBeta::PictureSide + 1, 2, {}), "", 1}};
    for (const FakeReply& reply : replies) {
        p.s.Tap("RetryRecordBtn");
        p.s.http.Reply(image, reply);
        p.Record(45);
        p.s.Settle();
        p.s.Step();
        EXPECT_TRUE(p.s.Shown("RecordRusultRoot"));
        EXPECT_FALSE(p.s.Find("RecordRusultScoreImage").GetRawImage()->texture);
    }
    // Nor does a picture still on its way when the next take's score comes.
    p.s.Tap("RetryRecordBtn");
    p.s.http.Reply(image, FakeReply{200, testing::MakePng(48, 20, {10, 200, 30, 255}), "", 90});
    p.Record(45);
    // Gives up after 40 frames with the picture, which is due after 90, still in flight.
    p.s.Settle(40);
    p.s.Tap("RetryRecordBtn");
    p.s.http.Reply(image, FakeReply{404, {}, "", 1});
    p.Record(45);
    // Long enough for the late picture to arrive too, so that it has had its chance to show before
    // the check.
    p.s.Settle(120);
    p.s.Step();
    EXPECT_FALSE(p.s.Find("RecordRusultScoreImage").GetRawImage()->texture)
        << "the earlier take's picture landed on this one";
    // A JPEG replaces it.
    p.s.Tap("RetryRecordBtn");
    p.s.http.ReplyBytes(image, testing::MakeJpeg(32, 16, {200, 40, 40, 255}));
    p.Record(45);
    p.s.Settle();
    p.s.Step();
    const auto& jpeg = p.s.Find("RecordRusultScoreImage").GetRawImage()->texture;
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->width, 32);
    // JPEG is lossy, so the red channel is compared within 12 and not exactly.
    EXPECT_NEAR(jpeg->rgba[0], 200, 12);
}

TEST(DailyPractice, BetaWithoutAPictureAddressAsksForNothing) {
    Practice p("beta");
    // An empty list still gives the "Word : " line with nothing after it, and the total keeps its
    // fraction.
    p.Score("Today sentence 1.", Text(R"({"Score":85.25,"WordScores":[]})"));
    p.Open();
    p.Record();
    p.s.Settle();
    EXPECT_EQ(p.s.Find("RecordRusultScore").GetLabel()->text, "Total : 85.25\r\nWord : ");
    // Without an ImageUrl in the reply, the post to the scorer remains the last request.
    EXPECT_EQ(p.s.http.Requests().back().url, p.ScoringUrl("Today sentence 1."));
}

TEST(DailyPractice, ReplayPlaysTheRecordingOnlyWhenItIsNotPlaying) {
    Practice p;
    p.Score("Today sentence 1.", Text(R"({"Score":70})"));
    p.Open();
    p.Record();
    p.s.Settle();
    Element& replay = p.s.Find("ReplayRecordBtn");
    auto* picture = replay.GetComponent<RecordRusultRePlay>();
    p.s.Tap(replay);
    ASSERT_TRUE(p.s.Panel().source->IsPlaying());
    EXPECT_EQ(SoundPlayMgn::nowSource.lock(), p.s.Panel().source);
    EXPECT_EQ(replay.GetImage()->picture, picture->PlayBtn);
    p.s.Step(20);
    const float position = p.s.Panel().source->Time();
    p.s.Tap(replay);
    // A tap during playback leaves the clip running: starting it again would have put the position
    // back near 0.
    EXPECT_GE(p.s.Panel().source->Time(), position);
    // The take lasts 60 frames and 22 have gone (two taps and 20 steps), so it ends within these.
    p.s.Step(60);
    EXPECT_FALSE(p.s.Panel().source->IsPlaying());
    EXPECT_EQ(replay.GetImage()->picture, picture->PauseBtn);
    p.s.Tap(replay);
    EXPECT_TRUE(p.s.Panel().source->IsPlaying());
    EXPECT_LT(p.s.Panel().source->Time(), 0.1f);
}

TEST(DailyPractice, ClosingWhileSendingShowsTheResultWhenTheScoreArrives) {
    Practice p;
    p.Score("Today sentence 1.", Text(R"({"Score":81})", 200, 10));
    p.Open();
    p.Record();
    ASSERT_EQ(p.s.PanelStep(), "EveryDaySpeakRecordSend");
    // Called directly, because RecordbtnMask covers the close button while a take is being scored
    // and a tap would not reach it.
    p.s.Record().CloseRecordUI();
    EXPECT_EQ(p.s.PanelStep(), "EveryDaySpeakRecordStart");
    p.s.Settle();
    // The element's own state is asked. The fixture's Shown goes by ActiveInTree, which also
    // depends on the elements above, and the panel has been closed.
    EXPECT_TRUE(p.s.Find("EveryDaySpeakRecordRusult").Shown());
    EXPECT_EQ(p.BandPicture().GetImage()->picture, p.s.Panel().ResultIcon[3]);
}

// ---- the animations

TEST(DailyPractice, AtSixtyFramesASecondThePanelAndThePagesEndTheirSlidesExactly) {
    Practice p;
    Element& panel = p.s.Find("EveryDaySpeakRecordRoot");
    Element& pages = p.s.Find("EveryDaySentencesRoot");
    p.s.Record().OpenRecordUI();
    EXPECT_TRUE(p.s.Shown("EveryDaySpeakRecordClose"));
    EXPECT_FALSE(p.s.Shown("CallCanlendarBtn"));
    EXPECT_FALSE(p.s.Shown("SliderHintText"));
    // 0 means not finished yet; after that each keeps the first frame on which the slide component
    // is gone from its element. A slide that did not end within the 60 frames would leave 0 and
    // fail the comparison.
    int panelFrames = 0, pagesFrames = 0;
    for (int frame = 1; frame <= 60; ++frame) {
        p.s.Step(1, 1.0f / 60.0f);
        if (panelFrames == 0 && panel.GetComponent<SpeakSlideAni>() == nullptr) panelFrames = frame;
        if (pagesFrames == 0 && pages.GetComponent<SpeakSlideAni>() == nullptr) pagesFrames = frame;
    }
    // At this rate 32 frames are about 0.53 s and 28 about 0.47 s, so the pages come to rest
    // before the panel does.
    EXPECT_EQ(panelFrames, 32);
    EXPECT_EQ(pagesFrames, 28);
    // Compared exactly: the last step of the slide has to land on the target itself, whatever
    // rounding the frames before it left.
    EXPECT_EQ(panel.AnchoredPosition(), EveryDaySpeakRecord::PanelOpen);
    EXPECT_EQ(pages.AnchoredPosition(), EveryDaySpeakRecord::PagesUp);

    p.s.Record().CloseRecordUI();
    p.s.Step(40, 1.0f / 60.0f);
    EXPECT_EQ(panel.AnchoredPosition(), EveryDaySpeakRecord::PanelShut);
    EXPECT_EQ(pages.AnchoredPosition(), EveryDaySpeakRecord::PagesRest);
    EXPECT_TRUE(p.s.Shown("CallCanlendarBtn"));
    EXPECT_TRUE(p.s.Shown("SliderHintText"));
    EXPECT_FALSE(p.s.Shown("EveryDaySpeakRecordClose"));
}

TEST(DailyPractice, ANewSlideReplacesTheOneStillRunning) {
    Practice p;
    Element& pages = p.s.Find("EveryDaySentencesRoot");
    p.s.Record().OpenRecordUI();
    // About a sixth of a second, so the opening slide is caught midway.
    p.s.Step(5);
    p.s.Record().CloseRecordUI();
    EXPECT_EQ(pages.Components().size(), 1u);  // the old one is gone at once
    p.s.Step(40);
    EXPECT_EQ(pages.AnchoredPosition(), EveryDaySpeakRecord::PagesRest);
    EXPECT_EQ(pages.GetComponent<SpeakSlideAni>(), nullptr);
}

TEST(DailyPractice, TheSendingIndicatorStepsEveryHalfSecond) {
    Practice p;
    Element& sending = p.s.Find("EveryDaySpeakRecordSend");
    auto* dots = sending.GetComponent<EveryDaySpeakRecordSendAni>();
    ASSERT_EQ(dots->StateIcon.size(), 3u);
    // The step is shown by itself with no take behind it, so no score can end it while it is being
    // timed.
    sending.Show();
    std::vector<int> shown;
    for (int i = 0; i < 4; ++i) {
        p.s.Step(15);  // 0.5 s
        shown.push_back(dots->nowState);
        EXPECT_EQ(sending.GetImage()->picture, dots->StateIcon[static_cast<std::size_t>(dots->nowState)]);
    }
    // The state starts at 0 and wraps after the third picture, hence 1, 2, 0, 1.
    EXPECT_EQ(shown, (std::vector<int>{1, 2, 0, 1}));
}

TEST(DailyPractice, TheRecordingPulseSwellsAndShrinks) {
    Practice p;
    Element& halo = p.s.Find("RecordPulse");
    p.s.Find("EveryDaySpeakRecordIng").Show();
    std::vector<float> scales;
    for (int i = 0; i < 90; ++i) {
        p.s.Step();
        scales.push_back(halo.LocalScale().x);
        EXPECT_EQ(halo.LocalScale().y, halo.LocalScale().x);
    }
    // It swells toward 1.2, turns within 0.1 of it, shrinks toward 1, and swells again.
    const auto top = std::max_element(scales.begin(), scales.end() - 40);
    EXPECT_GT(*top, 1.1f);
    EXPECT_LT(*top, 1.2f);
    // The peak was looked for in the first 50 of the 90 frames. The low point is sought after it
    // and at least 10 frames before the end, which leaves room for the last check to see the halo
    // growing again.
    const auto bottom = std::min_element(top, scales.end() - 10);
    EXPECT_LT(*bottom, *top - 0.05f);
    EXPECT_GT(*bottom, 1.0f);
    EXPECT_GT(scales.back(), *bottom);
}

// ---- what the result tells the learner

TEST(DailyPractice, TheResultShowsTheNumberTheColouredWordsAndWhatToDoNext) {
    Practice p;
    // 64.9 has to appear as 64, cut and not rounded up. The three word scores fall one in each
    // level, and the sentence has three words to match.
    p.Score("Today sentence 1.", Text(R"({"Score":64.9,"WordScores":[90,70,30]})"));
    p.Open();
    p.Record();
    p.s.Settle();
    ASSERT_EQ(p.s.PanelStep(), "EveryDaySpeakRecordRusult");
    EXPECT_EQ(p.s.Find("ResultScoreNumber").GetLabel()->text, "64");
    Element& words = p.s.Find("ResultWords");
    // The Child calls below need three words to be there, so the test stops here if they are not.
    ASSERT_GE(words.ChildCount(), 3u);
    EXPECT_EQ(words.Child(0).GetLabel()->color, LevelColor(WordLevel::Good));
    EXPECT_EQ(words.Child(1).GetLabel()->color, LevelColor(WordLevel::Fair));
    EXPECT_EQ(words.Child(2).GetLabel()->color, LevelColor(WordLevel::Practise));
    EXPECT_TRUE(p.s.Shown("ResultAdvice"));
    EXPECT_EQ(p.s.Find("EveryDaySpeakRecordHint").GetLabel()->text, "");
    // Retry: the hint is back and the result's parts go.
    p.s.Tap("RetryRecordBtn");
    EXPECT_FALSE(p.s.Shown("ResultAdvice"));
    EXPECT_FALSE(p.s.Find("EveryDaySpeakRecordHint").GetLabel()->text.empty());
}

// Frames of a word's own clip on the card.
int WordFrames(double start, double end, int rate) {
    // Each end is rounded to a frame before subtracting, since rounding the length instead can
    // differ by one frame. The margin counts on both sides: 0.4 to 0.9 s at 8000 a second is 4000
    // frames plus twice the margin.
    return static_cast<int>(std::llround((end + WordCard::WordMarginSeconds) * rate) -
                            std::llround((start - WordCard::WordMarginSeconds) * rate));
}

// The detail of "Today sentence 1." as the scorer sends it, the middle word from `from` to `to` s.
std::string DailyDetail(float score, double from, double to) {
    // `phones` is JSON text put in as it stands: the objects of the list, without its brackets.
    auto word = [](double a, double b, const char* phones) {
        return R"({"Start":)" + std::to_string(a) + R"(,"End":)" + std::to_string(b) + R"(,"Phones":[)" +
               phones + "]}";
    };
    // The words touch: with 0.4 and 0.9 the first runs from 0.05 to 0.4, the middle one to 0.9 and
    // the last to 1.2. In the middle word EH scores 30 against 92 and 90, so it stands out as the
    // sound to practise.
    return R"({"Score":70,"WordScores":[90,)" + std::to_string(score) + R"(,88],"WordDetails":[)" +
           word(0.05, from, R"({"Phone":"T","Score":90},{"Phone":"AH","Score":95})") + "," +
           word(from, to, R"({"Phone":"S","Score":92},{"Phone":"EH","Score":30},{"Phone":"N","Score":90})") +
           "," +
           word(to, to + 0.3,
                R"({"Phone":"W","Score":90},{"Phone":"AH","Score":90},{"Phone":"N","Score":90})") +
           "]}";
}

TEST(DailyPractice, AWordOfTheResultOpensItsCardWithTheDaysSentenceAsTheModel) {
    // The table is process-wide and not among the values the fixture resets, so the test installs
    // it for the card and puts an empty one back at the end.
    SoundTable::InstallForApp(
        SoundTable::Read(std::filesystem::path(QUILLORA_SOURCE_DIR) / "assets" / SoundTable::FileName));
    Practice p;
    const std::string url = p.ScoringUrl("Today sentence 1.");
    std::vector<std::vector<std::uint8_t>> models;
    // The learner's take and the day's model are posted to the same address, so the handler tells
    // them apart by comparing the body with the cached take. Their word times differ, 0.4 to 0.9 s
    // and 0.5 to 1.5 s, which shows further down whose times were used for which clip.
    p.s.http.SetHandler([&](const HttpRequestSpec& spec) -> std::optional<FakeReply> {
        // Returning no value leaves other requests, such as the one for the day's audio, to the
        // canned replies.
        if (spec.url != url || !spec.body) return std::nullopt;
        std::ifstream take(p.s.t->Files().CacheDir() / "myfile.wav", std::ios::binary);
        if (*spec.body == std::vector<std::uint8_t>{std::istreambuf_iterator<char>(take), {}})
            return Text(DailyDetail(45, 0.4, 0.9));
        models.push_back(*spec.body);
        return Text(DailyDetail(99, 0.5, 1.5));
    });
    p.Open();
    p.Record();
    p.s.Settle();
    ASSERT_EQ(p.s.PanelStep(), "EveryDaySpeakRecordRusult");
    Element& words = p.s.Find("ResultWords");
    p.s.http.ClearRequests();
    p.s.Tap(words.Child(1));
    ASSERT_TRUE(p.s.Shown("WordCard"));
    EXPECT_EQ(p.s.Find("WordCardWord").GetLabel()->text, "sentence");
    // The tip begins with the lowest-scoring sound of the word, EH at 30, written in its phonetic
    // sign.
    EXPECT_EQ(p.s.Find("WordTipText").GetLabel()->text.rfind("[ɛ] ", 0), 0u);
    // The day's sentence audio is fetched once, then aligned by the scorer.
    p.s.Settle();
    EXPECT_EQ(p.s.http.RequestsTo(p.s.StoreBase() + "2018/05/01_1.mp3").size(), 1u);
    ASSERT_EQ(models.size(), 1u);
    WordCard& card = *p.s.Find("WordCardCtrl").GetComponent<WordCard>();
    EXPECT_EQ(card.Model(), WordCard::ModelState::Aligned);
    p.s.Tap("WordCardModelBtn");
    ASSERT_TRUE(card.Sound()->IsPlaying());
    const int rate = card.Sound()->Clip()->Frequency();
    // The model is cut at its own word times, 0.5 to 1.5 s, and at its own clip's rate, which need
    // not be the take's 8000.
    EXPECT_EQ(card.Sound()->Clip()->Samples(), WordFrames(0.5, 1.5, rate));
    p.s.Tap("WordCardOwnBtn");
    EXPECT_EQ(card.Sound()->Clip()->Frequency(), 8000);
    EXPECT_EQ(card.Sound()->Clip()->Samples(), WordFrames(0.4, 0.9, 8000));
    p.s.Tap("WordCardCloseBtn");
    EXPECT_FALSE(p.s.Shown("WordCard"));
    SoundTable::InstallForApp({});
}

TEST(DailyPractice, ADaysSentenceWhoseAudioCannotBeHadLeavesTheCardSilentAndIsAskedForAgain) {
    Practice p;
    // Registered after Practice has served the day, so it replaces the good clip.
    p.s.http.ReplyError(p.s.StoreBase() + "2018/05/01_1.mp3", "timed out");
    p.Score("Today sentence 1.", Text(DailyDetail(45, 0.4, 0.9)));
    p.Open();
    p.Record();
    p.s.Settle();
    p.s.Tap(p.s.Find("ResultWords").Child(1));
    p.s.Tap("WordCardModelBtn");
    p.s.Settle();
    WordCard& card = *p.s.Find("WordCardCtrl").GetComponent<WordCard>();
    EXPECT_EQ(card.Model(), WordCard::ModelState::None);
    EXPECT_FALSE(card.Sound()->IsPlaying());
    p.s.Tap("WordCardCloseBtn");
    p.s.Tap(p.s.Find("ResultWords").Child(1));
    p.s.Settle();
    // One request for each opening of the card: the failed download is not remembered, and the
    // press on the model button added none.
    EXPECT_EQ(p.s.http.RequestsTo(p.s.StoreBase() + "2018/05/01_1.mp3").size(), 2u);
}

TEST(DailyPractice, InBetaTheDetailsShowTheWordsAndOnlyTheAdviceIsAdded) {
    Practice p("beta");
    p.Score("Today sentence 1.", Text(R"({"Score":85,"WordScores":[90,72.5,88]})"));
    p.Open();
    p.Record();
    p.s.Settle();
    EXPECT_TRUE(p.s.Shown("RecordRusultRoot"));
    // The details under RecordRusultRoot already carry the total and the word scores, so the parts
    // that show them in the run mode "official" stay hidden.
    EXPECT_FALSE(p.s.Shown("ResultWords"));
    EXPECT_FALSE(p.s.Shown("ResultScoreNumber"));
    EXPECT_TRUE(p.s.Shown("ResultAdvice"));
}

TEST(DailyPractice, MessagesForSilenceFailureAShortTakeAndNoMicrophone) {
    {
        Practice p;
        // A valid reply with status 200: what marks silence here is that the score and the word
        // scores are 0.
        p.Score("Today sentence 1.", Text(R"({"Score":0,"WordScores":[0,0,0]})"));
        p.Open();
        p.Record();
        p.s.Settle();
        EXPECT_TRUE(p.s.Shown("NoSpeechNotice"));
    }
    {
        Practice p;
        p.Score("Today sentence 1.", FakeReply{500, {}, "", 1});
        p.Open();
        p.Record();
        p.s.Settle();
        EXPECT_TRUE(p.s.Shown("ScoringFailedNotice"));
        EXPECT_FALSE(p.s.Shown("RecordbtnMask"));
    }
    {
        Practice p;
        p.Open();
        p.Record(10);  // a third of a second
        p.s.Step(3);
        EXPECT_EQ(p.s.PanelStep(), "EveryDaySpeakRecordStart");
        EXPECT_TRUE(p.s.Shown("TooShortNotice"));
        // The short take is turned away before the scorer is asked, so nothing is posted.
        EXPECT_TRUE(p.s.http.RequestsTo(p.ScoringUrl("Today sentence 1.")).empty());
        // A take that ends early has to lift the masks as well, or the pages and buttons beneath
        // them would stay out of reach.
        for (const char* mask : {"SentenseMask", "SoundbtnMask", "RecordbtnMask"})
            EXPECT_FALSE(p.s.Shown(mask));
    }
    {
        Practice p;
        // Assigned in place after the scene has opened; the engine was given this same object, so
        // the recording started below meets the refusal.
        p.s.permissions = FixedPermissions(false);
        p.Open();
        p.s.Tap("EveryDaySpeakRecordStart");
        EXPECT_EQ(p.s.PanelStep(), "EveryDaySpeakRecordStart");
        EXPECT_TRUE(p.s.Shown("NoPermissionNotice"));
        for (const char* mask : {"SentenseMask", "SoundbtnMask", "RecordbtnMask"})
            EXPECT_FALSE(p.s.Shown(mask));
    }
}

TEST(DailyPractice, StartingARecordingStopsTheReplayOfThePreviousTake) {
    Practice p;
    p.Score("Today sentence 1.", Text(R"({"Score":75})"));
    p.Open();
    p.Record();
    p.s.Settle();
    p.s.Tap("ReplayRecordBtn");
    ASSERT_TRUE(p.s.Panel().source->IsPlaying());
    p.s.Tap("RetryRecordBtn");
    p.s.Tap("EveryDaySpeakRecordStart");
    // The three taps use about three frames of a two-second replay, so it cannot have ended by
    // itself.
    EXPECT_FALSE(p.s.Panel().source->IsPlaying());
}

// 對照聽 on the result: the sentence's model (downloaded as the audio button does), the pause,
// the take; the audio button ends it.
TEST(DailyPractice, TheResultComparesTheSentencesModelWithTheTake) {
    Practice p;
    p.Score("Today sentence 1.", Text(R"({"Score":70})"));
    p.Open();
    p.Record();
    p.s.Settle();
    ASSERT_EQ(p.s.PanelStep(), "EveryDaySpeakRecordRusult");
    auto& compare = *p.s.Find("CompareBtn").GetComponent<CompareBtn>();
    p.s.Tap("CompareBtn");
    // Listen runs the frames through the function it is given and returns the stretches it heard;
    // a stretch without a clip is the pause.
    const auto heard = testing::Listen(compare, [&] { p.s.Step(); });
    ASSERT_EQ(heard.size(), 3u) << "the model, the pause, the take";
    ASSERT_TRUE(heard[0].clip);
    EXPECT_NEAR(heard[0].clip->Length(), DecodeMp3(p.s.mp3, "model")->Length(), 0.01);
    EXPECT_EQ(heard[1].clip, nullptr);
    // 12 frames are 0.4 s, and the 60 expected below are the 2 s of the take. The slack allows for
    // the frame on which a change is noticed.
    EXPECT_NEAR(heard[1].frames, 12, 1);
    EXPECT_EQ(heard[2].clip, p.s.Panel().myAudioClip());
    EXPECT_NEAR(heard[2].frames, 60, 2);

    p.s.Tap("CompareBtn");
    // The model is downloaded before it plays, so its phase begins some frames after the tap; the
    // limit of 10 ends the wait if it does not come.
    for (int i = 0; i < 10 && compare.Now() != CompareBtn::Phase::Model; ++i) p.s.Step();
    ASSERT_EQ(compare.Now(), CompareBtn::Phase::Model);
    p.s.Tap("EveryDaySpeakSound");
    p.s.Step(3);
    EXPECT_FALSE(compare.Running());
    EXPECT_FALSE(compare.Source()->IsPlaying());
}

// While recording, the meter beside the stop control shows what the microphone hears; a silent
// input says 聲音太小 after a second and a half.
TEST(DailyPractice, TheRecordingShowsTheInputLevelAndSaysWhenItIsTooQuiet) {
    for (const bool silent : {false, true}) {
        // The silent input is 32000 samples of 0, which is 4 s at 8 kHz and so longer than the
        // recording.
        Practice p(silent ? WavData{8000, 1, std::vector<float>(8000 * 4)} : Voice(4));
        p.Open();
        p.s.Tap("EveryDaySpeakRecordStart");
        // 50 frames are about 1.67 s, just past the time after which the notice appears.
        p.s.Step(50);
        Element& track = p.s.Find("RecordLevelMeter");
        ASSERT_TRUE(track.ActiveInTree());
        // The filled part as a share of the track's width, so the limits below do not depend on
        // how wide the meter is laid out.
        const float level = p.s.Find("RecordLevel").SizeDelta().x / track.Width();
        if (silent) {
            EXPECT_EQ(level, 0.0f);
            EXPECT_TRUE(p.s.Shown("TooQuietNotice"));
        } else {
            EXPECT_GT(level, 0.3f);
            EXPECT_FALSE(p.s.Shown("TooQuietNotice"));
        }
        p.s.Tap("EveryDaySpeakRecordIng");
        EXPECT_FALSE(track.ActiveInTree());
    }
}

}  // namespace
}  // namespace quillora
