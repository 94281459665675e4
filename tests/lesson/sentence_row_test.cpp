#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/lesson/lesson_fixture.hpp"
#include "ui/style.hpp"

namespace quillora {
namespace {

using testing::LessonScene;
using testing::MakeMp3;
using testing::SentenceSpec;

TEST(SentenceRows, DownloadTheirAudioWithTheMethodOverrideOnly) {
    LessonScene s;
    s.OpenAndLoad("Dialog", {{"One.", "Amy"}, {"Two.", "Ben"}});
    for (int i = 0; i < 2; ++i) {
        // The row index doubles as the file name here: row 1 fetches 1.mp3.
        const auto r = s.http.RequestsTo("http://media.test/" + std::to_string(i) + ".mp3");
        ASSERT_EQ(r.size(), 1u);
        // ASSERT, because the next two lines index headers[0]. An exact count of one also fails if
        // some other header is sent along with the override.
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
    // Replaces the reply Serve set up for row 1. With 20 as its last field, the audio is still
    // missing after the 4 steps below and has arrived after 20 more, while row 0 is ready early.
    s.http.Reply("http://media.test/1.mp3", FakeReply{200, s.mp3, "", 20});
    s.Open();
    s.Step(4);
    s.UI().SetSingleUI();
    s.Tap(*s.Rows()[0]);
    ASSERT_EQ(s.Ctrl().nowSentenceObj, s.Rows()[0]);
    // Row 1 has no sound yet, so this tap must leave both the current row and row 0's playback as
    // they were.
    s.Tap(*s.Rows()[1]);
    EXPECT_EQ(s.Ctrl().nowSentenceObj, s.Rows()[0]);
    EXPECT_TRUE(s.Row(0).source->IsPlaying());
    // nowSource is a weak pointer, so it is locked for the comparison; it gives null when no live
    // source holds it.
    EXPECT_EQ(SoundPlayMgn::nowSource.lock(), s.Row(0).source);
    s.Step(20);
    s.Tap(*s.Rows()[1]);
    EXPECT_EQ(s.Ctrl().nowSentenceObj, s.Rows()[1]);
    EXPECT_TRUE(s.Row(1).source->IsPlaying());
    s.Step();
    // One sound at a time: the arbiter stopped row 0.
    EXPECT_FALSE(s.Row(0).source->IsPlaying());
}

// A row shows a small speaker while its audio sounds: from the tap until the clip has played,
// and not once another row took over.
TEST(SentenceRows, APlayingRowShowsItsSpeakerOnlyWhileItSounds) {
    LessonScene s;
    s.Serve("Story", {{"One."}, {"Two."}});
    s.Open();
    s.Step(4);
    s.UI().SetSingleUI();
    auto mark = [&](std::size_t row) { return s.Rows()[row]->Find("RowPlayingMark")->ActiveInTree(); };
    EXPECT_FALSE(mark(0));
    s.Tap(*s.Rows()[0]);
    s.Step();
    ASSERT_TRUE(s.Row(0).source->IsPlaying());
    EXPECT_TRUE(mark(0));
    EXPECT_FALSE(mark(1));
    s.Tap(*s.Rows()[1]);
    s.Step(2);
    EXPECT_FALSE(mark(0)) << "the row stopped by the next one still shows it plays";
    EXPECT_TRUE(mark(1));
    s.Step(60);
    ASSERT_FALSE(s.Row(1).source->IsPlaying());
    EXPECT_FALSE(mark(1));
}

TEST(SentenceRows, AFailedOrUndecodableDownloadShowsTheMarkAndATapTriesAgain) {
    LessonScene s;
    // A local file named by the reply is never read: only the app's own files are.
    const std::vector<std::string> audio = {"http://media.test/0.mp3", "http://media.test/1.mp3", "none",
                                            "file:///etc/hostname"};
    // Four ways to have no sound, one per row: a transport error, bytes that begin like an ID3 tag
    // but hold no audio, an address that is no URL, and a file address. Rows 0 and 1 use the
    // default media.test addresses; rows 2 and 3 name their own.
    s.Serve(
        "Story",
        {{"One."}, {"Two."}, {"Three.", std::nullopt, 0, audio[2]}, {"Four.", std::nullopt, 0, audio[3]}});
    s.http.ReplyError(audio[0], "connection refused");
    s.http.ReplyBytes(audio[1], {'I', 'D', '3', 0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    s.Open();
    s.Step(6);
    s.UI().SetSingleUI();
    // Taken by value before the taps below, so failures logged by a retry cannot raise the count
    // of exactly one line per row.
    const auto log = s.t->Log().AllLines();
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(audio[i]);
        EXPECT_EQ(s.Row(i).source, nullptr);
        EXPECT_TRUE(s.Row(i).AudioFailed());
        ASSERT_NE(s.Row(i).AudioFailedMark, nullptr);
        EXPECT_TRUE(s.Row(i).AudioFailedMark->ActiveInTree());
        EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                [&](const std::string& l) {
                                    return l.rfind("sentence " + std::to_string(i) + " audio failed: ", 0) ==
                                           0;
                                }),
                  1);
        // A tap tries once more; it makes nothing current and plays nothing.
        s.Tap(*s.Rows()[i]);
        EXPECT_EQ(s.Ctrl().nowSentenceObj, nullptr);
        // One request from loading and one from the tap. This holds for "none" and the file
        // address too: they are asked for again like the others.
        EXPECT_EQ(s.http.RequestsTo(audio[i]).size(), 2u);
    }
    EXPECT_EQ(SoundPlayMgn::nowSource.lock(), nullptr);
    s.Step(3);
    // Still failing: the mark is back, and the next tap tries again.
    EXPECT_TRUE(s.Row(2).AudioFailedMark->ActiveInTree());
    // The first row's server is back: its retry brings the sound, the mark goes, a tap plays.
    s.http.ReplyBytes(audio[0], s.mp3);
    // With the new reply in place this tap still finds no source, so it starts the third request
    // for row 0 (load, first tap, this one) and plays nothing itself. Playing takes the further
    // tap after the steps.
    s.Tap(*s.Rows()[0]);
    EXPECT_FALSE(s.Row(0).AudioFailedMark->ActiveInTree()) << "hidden while the retry runs";
    s.Step(3);
    ASSERT_NE(s.Row(0).source, nullptr);
    EXPECT_FALSE(s.Row(0).AudioFailed());
    EXPECT_FALSE(s.Row(0).AudioFailedMark->ActiveInTree());
    EXPECT_EQ(s.http.RequestsTo(audio[0]).size(), 3u);
    s.Tap(*s.Rows()[0]);
    EXPECT_TRUE(s.Row(0).source->IsPlaying());
    EXPECT_EQ(s.Ctrl().nowSentenceObj, s.Rows()[0]);
}

// Keeps "still loading" apart from "failed": both have a null source, but a tap restarts only the
// failed kind. Starting another download here would push the request count to 2.
TEST(SentenceRows, ARowStillDownloadingShowsNoMarkAndATapStartsNoSecondDownload) {
    LessonScene s;
    s.Serve("Story", {{"One."}});
    s.http.Reply("http://media.test/0.mp3", FakeReply{200, s.mp3, "", 30});
    s.Open();
    s.Step(4);
    s.UI().SetSingleUI();
    EXPECT_FALSE(s.Row(0).AudioFailed());
    EXPECT_FALSE(s.Row(0).AudioFailedMark->ActiveInTree());
    s.Tap(*s.Rows()[0]);
    EXPECT_EQ(s.http.RequestsTo("http://media.test/0.mp3").size(), 1u);
}

TEST(SentenceRows, AClipTooLongForASentenceIsRefusedAndTheRowStaysSilent) {
    LessonScene s;
    s.Serve("Story", {{"One."}, {"Two."}});
    // Two minutes is the most a sentence's audio may last; this one is longer.
    const double seconds = LessonSentenceBtn::MaxClipSeconds + 1;
    // MaxClipSeconds + 1 is 121 seconds, or 968,000 samples at 8000 a second, so the clip is just
    // over the limit and otherwise valid.
    s.http.ReplyBytes("http://media.test/1.mp3", MakeMp3(static_cast<float>(seconds), 8000));
    s.Open();
    // Runs until no request is in flight and no decoder is pending. The check for rows keeps it
    // going at the start, when both counters may be zero because nothing has begun; 60 steps bound
    // the wait.
    for (int i = 0; i < 60 && (s.http.InFlight() > 0 || Mp3Decoder::Pending() > 0 || s.Rows().empty()); ++i)
        s.Step();
    s.UI().SetSingleUI();
    ASSERT_NE(s.Row(0).source, nullptr);
    EXPECT_EQ(s.Row(1).source, nullptr);
    s.Tap(*s.Rows()[1]);
    EXPECT_EQ(s.Ctrl().nowSentenceObj, nullptr);
    const auto& log = s.t->Log().AllLines();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
        return line.find("sentence 1 audio failed") != std::string::npos &&
               line.find("longer than the 120.0 s allowed") != std::string::npos;
    }));
    // The refusal belongs to row 1 alone: its neighbour still plays.
    s.Tap(*s.Rows()[0]);
    EXPECT_TRUE(s.Row(0).source->IsPlaying());
}

TEST(SentenceRows, ClipsArrivingTogetherAreDecodedOverFramesTopRowsFirst) {
    // Twelve rows of 24 seconds at 44.1 kHz: more than one frame reads (its work is bounded in
    // amount as well as in time).
    LessonScene s;
    std::vector<SentenceSpec> sentences;
    for (int i = 0; i < 12; ++i) sentences.emplace_back("Sentence " + std::to_string(i) + ".");
    s.Serve("Story", sentences);
    const std::vector<std::uint8_t> clip = MakeMp3(24.0f, 44100);
    for (int i = 0; i < 12; ++i)
        s.http.Reply("http://media.test/" + std::to_string(i) + ".mp3", FakeReply{200, clip, "", 3});
    s.Open();
    int framesWithSomeReady = 0;
    for (int frame = 0; frame < 400; ++frame) {
        s.Step();
        const auto rows = s.Rows();
        if (rows.size() != 12) continue;
        std::size_t ready = 0;
        while (ready < rows.size() && s.Row(ready).source != nullptr) ++ready;
        for (std::size_t i = ready; i < rows.size(); ++i)
            ASSERT_EQ(s.Row(i).source, nullptr) << "row " << i << " was ready before row " << ready;
        if (ready > 0) ++framesWithSomeReady;
        if (ready == rows.size()) break;
    }
    for (std::size_t i = 0; i < 12; ++i) {
        ASSERT_NE(s.Row(i).source, nullptr) << i;
        EXPECT_NEAR(s.Row(i).source->Clip()->Length(), 24.0, 0.1) << i;
    }
    EXPECT_GT(framesWithSomeReady, 1) << "every clip was decoded in one frame";
    EXPECT_EQ(Mp3Decoder::Pending(), 0u);
}

TEST(SentenceRows, HighlightRepaintsOnlyWhenTheCurrentRowChanges) {
    // The row's two looks.
    EXPECT_EQ(style::RowCurrent, (Color{184, 166, 229, 255}));
    EXPECT_EQ(style::RowCurrentText, (Color{255, 255, 255, 255}));
    EXPECT_EQ(style::RowPlain, (Color{184, 166, 229, 0}));
    EXPECT_EQ(style::RowPlainText, (Color{121, 111, 150, 255}));
    LessonScene s;
    s.OpenAndLoad("Story", {{"One.", "Amy"}, {"Two.", ""}});
    s.UI().SetSingleUI();
    Element& a = *s.Rows()[0];
    Element& b = *s.Rows()[1];
    const Color templateText = a.Child(1).GetLabel()->color;
    s.Tap(a);
    s.Step();
    EXPECT_EQ(a.GetImage()->color, style::RowCurrent);
    EXPECT_EQ(a.Child(0).GetLabel()->color, style::RowCurrentText);
    EXPECT_EQ(a.Child(1).GetLabel()->color, style::RowCurrentText);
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
    EXPECT_EQ(a.GetImage()->color, style::RowPlain);
    EXPECT_EQ(a.Child(1).GetLabel()->color, style::RowPlainText);
    EXPECT_EQ(b.GetImage()->color, style::RowCurrent);
    // Row b has no speaker: its hidden name label is left alone.
    EXPECT_FALSE(b.Child(0).Shown());
    EXPECT_NE(b.Child(0).GetLabel()->color, style::RowCurrentText);
}

}  // namespace
}  // namespace quillora
