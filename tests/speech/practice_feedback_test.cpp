/*
 * Checks what a learner is told after a recording, from the pure functions that turn scores into
 * levels, numbers and word colours up to the single panel that displays them. Scored plays one
 * complete take against a prepared scorer reply, so a panel test starts with the result already on
 * screen. Tests about timing or hints drive a bare lesson scene step by step instead. A take that
 * is silent, too short or failed in scoring must show a notice in place of a score.
 */
#include <gtest/gtest.h>

#include "platform/audio/wav_reader.hpp"
#include "speech/result_feedback.hpp"
#include "speech/score_feedback.hpp"
#include "speech/single_record_ui.hpp"
#include "speech/voice_scoring.hpp"
#include "tests/lesson/lesson_fixture.hpp"
#include "tests/support/mp3_fixture.hpp"

namespace quillora {
namespace {

using testing::LessonScene;
using testing::Voice;

TEST(ScoreFeedback, LevelsAndTheShownNumberAgreeWithTheBands) {
    struct Case {
        float score;
        WordLevel level;
        const char* number;
        int band;
    };
    // The number is cut, never rounded, so it can't contradict the colour: 59.7 rounded would read
    // 60 beside the Practise level. Fair starts at 60 and Good at 80, and Fair spans bands 1 and
    // 2.
    for (const Case& c : {Case{100, WordLevel::Good, "100", 3}, Case{80, WordLevel::Good, "80", 3},
                          Case{79.99f, WordLevel::Fair, "79", 2}, Case{60, WordLevel::Fair, "60", 1},
                          Case{59.7f, WordLevel::Practise, "59", 0}, Case{0, WordLevel::Practise, "0", 0}}) {
        EXPECT_EQ(LevelOfScore(c.score), c.level) << c.score;
        EXPECT_EQ(ScoreNumberText(c.score), c.number) << c.score;
        EXPECT_EQ(ScoreBand(c.score), c.band) << c.score;
    }
    EXPECT_NE(LevelColor(WordLevel::Good), LevelColor(WordLevel::Fair));
    EXPECT_NE(LevelColor(WordLevel::Fair), LevelColor(WordLevel::Practise));
}

TEST(ScoreFeedback, WordsTakeTheirScoresOnlyWhenTheCountsMatch) {
    // Words are split at spaces and keep their punctuation, so the opening quote stays on "Well".
    // The free-standing dash has to be left out, or three scores would face four words and none
    // would be assigned.
    const auto matched =
        MatchWordScores("\u201cWell \u2014 it\u2019s fine!\u201d", std::vector<float>{90, 55, 70});
    ASSERT_EQ(matched.size(), 3u);  // the dash is not a word
    EXPECT_EQ(matched[0].text, "\u201cWell");
    EXPECT_EQ(matched[1].score, 55.0f);
    EXPECT_EQ(matched[2].text, "fine!\u201d");
    // Missing scores and a wrong count end the same way: the words still come back for display,
    // but none carries a score.
    for (const auto& scores :
         {std::optional<std::vector<float>>{}, std::optional<std::vector<float>>{{90, 55}}}) {
        for (const ScoredWord& w : MatchWordScores("Well it's fine!", scores))
            EXPECT_FALSE(w.score) << w.text;
    }
}

TEST(ScoreFeedback, SilenceIsAZeroScoreWithEveryWordAtZero) {
    // A result with nothing filled in counts as silence. After that the total and the word scores
    // must all be zero: a single word at 12, or a total of 3 over zero words, is enough to count
    // as speech.
    VoiceResult r;
    EXPECT_TRUE(HeardNothing(r));
    r.WordScores = std::vector<float>{0, 0};
    EXPECT_TRUE(HeardNothing(r));
    r.WordScores = std::vector<float>{0, 12};
    EXPECT_FALSE(HeardNothing(r));
    r.Score = 3;
    r.WordScores = std::vector<float>{0, 0};
    EXPECT_FALSE(HeardNothing(r));
}

// The single panel after a recording, with a scorer answering `reply`.
struct Scored {
    explicit Scored(const std::string& reply, long status = 200) : s(Voice(4)) {
        s.OpenAndLoad("Dialog", {{"It's fine.", "Amy", 7}, {"Is it?", "Ben", 9}});
        s.Tap("SetSingleUIBtn");
        const std::string url = ScoringAddress(Endpoints::Current().ersUrl, "It's fine.");
        // Registered before the recording, since the request goes out once it stops. The address
        // contains the sentence, so the reply answers row 0 only.
        s.http.Reply(url, FakeReply{status, std::vector<std::uint8_t>(reply.begin(), reply.end()), "", 1});
        s.Tap(*s.Rows()[0]);
        s.Tap("SingleRecordStart");
        // Thirty frames are well above the half second below which a take would not be sent at
        // all.
        s.Step(30);
        s.Tap("SingleRecordIng");
        s.Step(3);
    }
    bool Shown(const char* name) { return s.Find(name).ActiveInTree(); }
    std::vector<Element*> Words() {
        std::vector<Element*> out;
        Element& root = s.Find("ResultWords");
        // Children that are hidden are skipped, so the result holds just the words on display, in
        // sentence order.
        for (std::size_t i = 0; i < root.ChildCount(); ++i)
            if (root.Child(i).Shown()) out.push_back(&root.Child(i));
        return out;
    }
    LessonScene s;
};

TEST(SinglePanelFeedback, TheResultShowsTheNumberEachWordsColourAndWhatToDoNext) {
    // The sentence scores 85.6 but the second word only 41, which shows that each word is coloured
    // by its own score and not by the total.
    Scored p(R"({"Id":"x","Score":85.6,"WordScores":[92,41]})");
    ASSERT_TRUE(p.Shown("SingleRecordRusult"));
    EXPECT_EQ(p.s.Find("ResultScoreNumber").GetLabel()->text, "85");
    const auto words = p.Words();
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0]->GetLabel()->text, "It's");
    EXPECT_EQ(words[0]->GetLabel()->color, LevelColor(WordLevel::Good));
    EXPECT_EQ(words[1]->GetLabel()->text, "fine.");
    EXPECT_EQ(words[1]->GetLabel()->color, LevelColor(WordLevel::Practise));
    // Side by side on one line, the second after the first.
    EXPECT_GT(words[1]->AnchoredPosition().x, words[0]->AnchoredPosition().x);
    EXPECT_EQ(words[1]->AnchoredPosition().y, words[0]->AnchoredPosition().y);
    // The expected advice is computed from the same score and words instead of being spelled out,
    // so its wording can change without touching this test.
    EXPECT_EQ(p.s.Find("ResultAdvice").GetLabel()->text,
              AdviceFor(85.6f, MatchWordScores("It's fine.", {{92, 41}})));
    // The cast relies on the notices being numbered from 0 without gaps up to PracticeNoticeCount.
    for (int i = 0; i < PracticeNoticeCount; ++i)
        EXPECT_FALSE(p.Shown(NoticeElementName(static_cast<PracticeNotice>(i))));
    EXPECT_EQ(p.s.Find("SingleRecordHint").GetLabel()->text.empty(), false);
}

TEST(SinglePanelFeedback, MessagesReplaceTheScoreWhenNothingWasHeardOrScoringFailed) {
    struct Case {
        const char* reply;
        long status;
        const char* notice;
        bool recordSent;
    };
    // Silence is no reading: no learning record, as for a failed scoring.
    for (const Case& c : {Case{R"({"Id":"s","Score":0,"WordScores":[0,0]})", 200, "NoSpeechNotice", false},
                          Case{"scorer down", 503, "ScoringFailedNotice", false},
                          Case{"<html></html>", 200, "ScoringFailedNotice", false}}) {
        Scored p(c.reply, c.status);
        ASSERT_TRUE(p.Shown("SingleRecordRusult")) << c.reply;
        EXPECT_TRUE(p.Shown(c.notice)) << c.reply;
        EXPECT_FALSE(p.Shown("ResultScoreNumber")) << c.reply;
        // Either is enough: no word is on display, or the element that holds them is hidden.
        EXPECT_TRUE(p.Words().empty() || !p.Shown("ResultWords")) << c.reply;
        // The address names the sentence by its number in the lesson, 7, not by its row index.
        const auto records = p.s.http.RequestsTo(p.s.Base() + "LessonModule/m1/Sentences/7/ERS");
        EXPECT_EQ(records.size(), c.recordSent ? 1u : 0u) << c.reply;
        // Retry clears the message.
        p.s.Tap("RetryRecordBtn");
        EXPECT_FALSE(p.Shown(c.notice)) << c.reply;
    }
}

// A double tap on the record control makes a take nobody spoke: it is neither sent nor
// reported, and the learner is told. From half a second on a take counts.
TEST(SinglePanelFeedback, ATakeShorterThanHalfASecondIsNotSent) {
    for (const auto& [frames, sent] : {std::pair<int, bool>{1, false}, {14, false}, {15, true}}) {
        LessonScene s(Voice(4));
        s.OpenAndLoad("Dialog", {{"It's fine.", "Amy", 7}});
        s.Tap("SetSingleUIBtn");
        s.Tap(*s.Rows()[0]);
        s.Tap("SingleRecordStart");
        // The count covers the whole take, and one of its frames passes with the taps, so one
        // fewer is stepped here: 14 for the 15 frames that reach half a second.
        s.Step(frames - 1);
        s.Tap("SingleRecordIng");
        s.Step(3);
        const auto scoring = s.http.RequestsTo(ScoringAddress(Endpoints::Current().ersUrl, "It's fine."));
        EXPECT_EQ(scoring.size(), sent ? 1u : 0u) << frames;
        EXPECT_EQ(s.Find("TooShortNotice").ActiveInTree(), !sent) << frames;
        if (!sent) {
            // A take that is not sent puts the panel back where it was: the start control is
            // showing, the mask is gone and the microphone has stopped, so the learner can try
            // again at once.
            EXPECT_TRUE(s.Find("SingleRecordStart").ActiveInTree()) << frames;
            EXPECT_FALSE(s.Find("SentenseMask").ActiveInTree()) << frames;
            EXPECT_FALSE(s.microphone->IsRecording()) << frames;
        }
    }
}

// The previous take playing when a new recording starts would be recorded on a phone.
TEST(SinglePanelFeedback, StartingARecordingStopsTheReplayOfThePreviousTake) {
    Scored p(R"({"Score":70,"WordScores":[70,70]})");
    p.s.Tap("ReplayRecordBtn");
    SingleRecordUI& panel = *p.s.Find("SingleRecordUIRoot").GetComponent<SingleRecordUI>();
    // Without this check the test would also pass if the replay had never begun.
    ASSERT_TRUE(panel.source->IsPlaying());
    p.s.Tap("RetryRecordBtn");
    p.s.Tap("SingleRecordStart");
    EXPECT_FALSE(panel.source->IsPlaying());
    EXPECT_TRUE(p.Shown("SingleRecordIng"));
}

TEST(SinglePanelFeedback, TheHintFollowsTheStep) {
    LessonScene s(Voice(4));
    s.OpenAndLoad("Dialog", {{"It's fine.", "Amy", 7}});
    s.Tap("SetSingleUIBtn");
    s.Tap(*s.Rows()[0]);
    std::vector<std::string> hints;
    // Reads the label at the moment of the call, so each hint belongs to the step just taken: row
    // chosen, recording, just stopped, and after the wait.
    const auto hint = [&] { hints.push_back(s.Find("SingleRecordHint").GetLabel()->text); };
    hint();
    s.Tap("SingleRecordStart");
    hint();
    // Long enough for the take to count; below 15 frames the panel would go back to its start
    // instead of moving on.
    s.Step(20);
    s.Tap("SingleRecordIng");
    hint();
    s.Step(40);
    hint();
    ASSERT_EQ(hints.size(), 4u);
    // Compares every pair, not just neighbours, so a hint that came back at a later step would be
    // caught as well.
    for (std::size_t i = 0; i < hints.size(); ++i)
        for (std::size_t k = i + 1; k < hints.size(); ++k) EXPECT_NE(hints[i], hints[k]) << i << " " << k;
}

// Each scored attempt marks its row with the score in its level's colour, and the title area
// counts the sentences practised.
TEST(SinglePanelFeedback, ScoredRowsAreMarkedAndCountedAsPractised) {
    Scored p(R"({"Score":72.8,"WordScores":[70,75]})");
    EXPECT_EQ(p.s.Find("LessonProgressText").GetLabel()->text, "1/2 已練習");
    EXPECT_TRUE(p.Shown("LessonProgressText"));
    Element& mark = p.s.Rows()[0]->Child(1).Child(0);
    // The mark is found by position, so its name is checked first; a changed row layout then stops
    // the test here instead of letting it read some other element.
    ASSERT_EQ(mark.Name(), "RowScoreMark");
    EXPECT_TRUE(mark.ActiveInTree());
    // 72.8 lies between 60 and 80, hence Fair, and is shown cut to 72.
    EXPECT_EQ(mark.GetImage()->color, LevelColor(WordLevel::Fair));
    EXPECT_EQ(mark.Child(0).GetLabel()->text, "72");
    // The second row has no take, so its mark stays hidden, in line with the count of one out of
    // two.
    EXPECT_FALSE(p.s.Rows()[1]->Child(1).Child(0).ActiveInTree());
}

}  // namespace
}  // namespace quillora
