#include "speech/word_card.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/audio/audio_clip.hpp"
#include "platform/wave/riff_wave.hpp"
#include "speech/score_feedback.hpp"
#include "speech/single_record_ui.hpp"
#include "speech/sound_table.hpp"
#include "speech/story_record_ui_root.hpp"
#include "speech/voice_scoring.hpp"
#include "tests/lesson/lesson_fixture.hpp"
#include "tests/support/mp3_fixture.hpp"

namespace quillora {
namespace {

using testing::LessonScene;
using testing::Voice;

FakeReply Json(const std::string& body, long status = 200, int delay = 1) {
    return FakeReply{status, std::vector<std::uint8_t>(body.begin(), body.end()), "", delay};
}

// "I think so." read as "I sink so.": the scorer's reply with each word's times and sounds.
const std::string SinkReply = R"({"Id":"r-1","Score":70.4,"WordScores":[96,41.5,90],"WordDetails":[
    {"Word":"I","Start":0.25,"End":0.45,"Phones":[{"Phone":"AY","Score":96}]},
    {"Word":"think","Start":0.45,"End":0.95,"Phones":[{"Phone":"TH","Score":8},{"Phone":"IH","Score":91},
        {"Phone":"NG","Score":72},{"Phone":"K","Score":88}]},
    {"Word":"so.","Start":0.95,"End":1.5,"Phones":[{"Phone":"S","Score":90},{"Phone":"OW","Score":92}]}]})";
// The model's own reading, aligned by the same scorer: "think" from 0.1 to 0.35 s.
const std::string ModelReply = R"({"Score":99,"WordScores":[99,99,99],"WordDetails":[
    {"Start":0.02,"End":0.1,"Phones":[{"Phone":"AY","Score":99}]},
    {"Start":0.1,"End":0.35,"Phones":[{"Phone":"TH","Score":99},{"Phone":"IH","Score":99},
        {"Phone":"NG","Score":99},{"Phone":"K","Score":99}]},
    {"Start":0.35,"End":0.55,"Phones":[{"Phone":"S","Score":99},{"Phone":"OW","Score":99}]}]})";

// Frames of a word's own clip: from its start to its end at `rate`, a margin each side.
int WordFrames(double start, double end, int rate) {
    return static_cast<int>(std::llround((end + WordCard::WordMarginSeconds) * rate) -
                            std::llround((start - WordCard::WordMarginSeconds) * rate));
}

std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Single-sentence practice of "I think so." with the shipped sound table and a scorer that
// answers the learner's take with `takeReply` and the model's audio with `modelReply`.
struct CardPractice {
    CardPractice() : s(Voice(4)) {
        SoundTable::InstallForApp(
            SoundTable::Read(std::filesystem::path(QUILLORA_SOURCE_DIR) / "assets" / SoundTable::FileName));
        s.OpenAndLoad("Dialog", {{"I think so.", "Amy", 7}, {"Is it?", "Ben", 9}});
        s.Tap("SetSingleUIBtn");
        url = ScoringAddress(Endpoints::Current().ersUrl, "I think so.");
        s.http.SetHandler([this](const HttpRequestSpec& spec) -> std::optional<FakeReply> {
            if (spec.url != url || !spec.body) return std::nullopt;
            // The take is the file the panel saved; anything else sent for this sentence is the model.
            const bool take = *spec.body == ReadAll(s.t->Files().CacheDir() / "myfile.wav");
            if (!take) modelBodies.push_back(*spec.body);
            return take ? takeReply : modelReply;
        });
    }
    ~CardPractice() { SoundTable::InstallForApp({}); }

    // Practises with "think" at `times` in the reply instead of its own, and opens its card.
    void PractiseWithThinkAt(const std::string& times) {
        std::string reply = SinkReply;
        reply.replace(reply.find(R"("Start":0.45,"End":0.95)"), times.size(), times);
        takeReply = Json(reply);
        Practise();
        s.Tap(Word(1));
    }
    void Practise() {
        s.Tap(*s.Rows()[0]);
        s.Tap("SingleRecordStart");
        s.Step(59);
        s.Tap("SingleRecordIng");  // two seconds
        s.Step(3);
    }
    WordCard& Card() { return *s.Find("WordCardCtrl").GetComponent<WordCard>(); }
    // Word label i of the single panel's result.
    Element& Word(int i) {
        Element* word = s.Find("SingleRecordRusult").FindPath("ResultWords/ResultWord#" + std::to_string(i));
        if (word == nullptr) throw std::runtime_error("no word " + std::to_string(i));
        return *word;
    }
    bool Shown(const std::string& name) { return s.Find(name).ActiveInTree(); }
    std::string Text(const std::string& name) { return s.Find(name).GetLabel()->text; }
    // The sounds on the card, as shown: symbol and colour.
    std::vector<std::pair<std::string, Color>> Sounds() {
        std::vector<std::pair<std::string, Color>> out;
        Element& root = s.Find("WordCardSounds");
        for (std::size_t i = 0; i < root.ChildCount(); ++i) {
            if (root.Child(i).Shown())
                out.emplace_back(root.Child(i).GetLabel()->text, root.Child(i).GetLabel()->color);
        }
        return out;
    }
    std::shared_ptr<AudioClip> Playing() {
        const auto& source = Card().Sound();
        return source && source->IsPlaying() ? source->Clip() : nullptr;
    }

    LessonScene s;
    std::string url;
    FakeReply takeReply = Json(SinkReply);
    FakeReply modelReply = Json(ModelReply);
    std::vector<std::vector<std::uint8_t>> modelBodies;
};

const Color Red = style::ScorePractise;
const Color Green = style::ScoreGood;
const Color Amber = style::ScoreFair;

TEST(WordCard, ARedWordShowsItsSoundsInKkWithTheWeakestSoundsTip) {
    CardPractice p;
    p.Practise();
    ASSERT_TRUE(p.Shown("SingleRecordRusult"));
    EXPECT_EQ(p.Word(1).GetLabel()->color, Red);
    EXPECT_FALSE(p.Shown("WordCard"));
    p.s.Tap(p.Word(1));
    ASSERT_TRUE(p.Shown("WordCard"));
    EXPECT_EQ(p.Text("WordCardWord"), "think");
    EXPECT_EQ(p.s.Find("WordCardWord").GetLabel()->color, Red);
    const Color ink = style::InkSoft;
    EXPECT_EQ(p.Sounds(), (std::vector<std::pair<std::string, Color>>{
                              {"[", ink}, {"θ", Red}, {"ɪ", Green}, {"ŋ", Amber}, {"k", Green}, {"]", ink}}));
    EXPECT_EQ(p.Text("WordTipText"), "[θ] 舌尖輕放在上下門牙之間，送氣發音，不要發成 s");
    EXPECT_TRUE(p.Shown("WordTipText"));
    EXPECT_TRUE(p.Shown("WordCardOwnBtn"));
    EXPECT_TRUE(p.Shown("WordCardModelBtn"));
    // Over everything: the panel's own controls are out of reach.
    EXPECT_TRUE(p.Shown("WordCardShade"));

    // 聽我的: the learner's "think", cut from the take where the scorer put it, a margin each side.
    const std::shared_ptr<AudioClip> take =
        p.s.Find("SingleRecordUIRoot").GetComponent<SingleRecordUI>()->myAudioClip();
    p.s.Tap("WordCardOwnBtn");
    const auto own = p.Playing();
    ASSERT_TRUE(own);
    EXPECT_EQ(own->Frequency(), 8000);
    EXPECT_EQ(own->Samples(), WordFrames(0.45, 0.95, 8000));
    const int from = static_cast<int>(std::llround((0.45 - WordCard::WordMarginSeconds) * 8000));
    for (int i : {200, 1000, 3000})
        EXPECT_FLOAT_EQ(own->Data()[static_cast<std::size_t>(i)],
                        take->Data()[static_cast<std::size_t>(from + i)])
            << i;
    EXPECT_EQ(own->Data()[0], 0.0f) << "faded in";
}

TEST(WordCard, TheModelIsAlignedOnceAndItsWordPlays) {
    CardPractice p;
    p.Practise();
    const auto model = p.s.Row(0).source->Clip();
    ASSERT_TRUE(model);
    p.modelReply.delayPolls = 3;
    p.s.Tap(p.Word(1));
    // The model went to the scorer as the learner's takes do: the same address, 8 kHz mono WAV.
    EXPECT_EQ(p.Card().Model(), WordCard::ModelState::Aligning);
    ASSERT_EQ(p.modelBodies.size(), 1u);
    const auto layout = FindWaveLayout(p.modelBodies[0]);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->rate, 8000u);
    EXPECT_EQ(layout->channels, 1);
    EXPECT_EQ(layout->bits, 16);
    EXPECT_NEAR(static_cast<double>(layout->data.size()) / 16000.0, model->Length(), 0.01);
    p.s.Step(3);
    EXPECT_EQ(p.Card().Model(), WordCard::ModelState::Aligned);

    p.s.Tap("WordCardModelBtn");
    const auto word = p.Playing();
    ASSERT_TRUE(word);
    EXPECT_EQ(word->Frequency(), model->Frequency());
    EXPECT_EQ(word->Samples(), WordFrames(0.1, 0.35, model->Frequency()));

    // Another word, the card closed and opened again: the alignment is not asked for again.
    p.s.t->Keys().Press(Key::Right);
    p.s.Step();
    EXPECT_EQ(p.Text("WordCardWord"), "so");
    EXPECT_FALSE(p.Playing()) << "moving on stops the word";
    p.s.Tap("WordCardModelBtn");
    ASSERT_TRUE(p.Playing());
    EXPECT_EQ(p.Playing()->Samples(), WordFrames(0.35, 0.55, model->Frequency()));
    p.s.t->Keys().Press(Key::Escape);
    p.s.Step();
    EXPECT_FALSE(p.Shown("WordCard"));
    EXPECT_FALSE(p.Playing()) << "closing stops the sound";
    p.s.Tap(p.Word(0));
    p.s.Step(3);
    EXPECT_EQ(p.modelBodies.size(), 1u);
    EXPECT_EQ(p.Card().Model(), WordCard::ModelState::Aligned);
}

TEST(WordCard, ArrowsMoveBetweenTheScoredWordsAndTheCardClosesThreeWays) {
    CardPractice p;
    p.Practise();
    p.s.Tap(p.Word(0));
    EXPECT_EQ(p.Text("WordCardWord"), "I");
    EXPECT_FALSE(p.Shown("WordCardLastBtn"));
    EXPECT_TRUE(p.Shown("WordCardNextBtn"));
    EXPECT_EQ(p.Text("WordTipText"), "每個音都唸得很好！");
    p.s.Tap("WordCardNextBtn");
    EXPECT_EQ(p.Text("WordCardWord"), "think");
    p.s.t->Keys().Press(Key::Right);
    p.s.Step();
    EXPECT_EQ(p.Text("WordCardWord"), "so");
    EXPECT_FALSE(p.Shown("WordCardNextBtn"));
    p.s.t->Keys().Press(Key::Right);  // nothing after the last word
    p.s.Step();
    EXPECT_EQ(p.Text("WordCardWord"), "so");
    p.s.t->Keys().Press(Key::Left);
    p.s.Step();
    EXPECT_EQ(p.Text("WordCardWord"), "think");

    // A tap on the card itself keeps it; one beside it closes it, as do ✕ and Esc.
    p.s.Tap("WordCardBox");
    EXPECT_TRUE(p.Shown("WordCard"));
    p.s.t->Input().Tap({10, 10});
    p.s.Step();
    EXPECT_FALSE(p.Shown("WordCard"));
    p.s.Tap(p.Word(2));
    p.s.Tap("WordCardCloseBtn");
    EXPECT_FALSE(p.Shown("WordCard"));
    p.s.Tap(p.Word(2));
    p.s.t->Keys().Press(Key::Escape);
    p.s.Step();
    EXPECT_FALSE(p.Shown("WordCard"));
    // Closed, the panel is in reach again.
    p.s.Tap("RetryRecordBtn");
    EXPECT_TRUE(p.Shown("SingleRecordStart"));
}

TEST(WordCard, WithoutTheScorersDetailTheCardShowsTheWordAndTheWholeSentence) {
    CardPractice p;
    p.takeReply = Json(R"({"Score":70,"WordScores":[96,41.5,90]})");
    p.Practise();
    p.s.Tap(p.Word(1));
    ASSERT_TRUE(p.Shown("WordCard"));
    EXPECT_EQ(p.Text("WordCardWord"), "think");
    EXPECT_FALSE(p.Shown("WordCardSounds"));
    EXPECT_FALSE(p.Shown("WordTipText"));
    EXPECT_FALSE(p.Shown("WordCardOwnBtn"));
    EXPECT_TRUE(p.Shown("WordCardModelBtn"));
    p.s.Tap("WordCardModelBtn");
    EXPECT_EQ(p.Playing(), p.s.Row(0).source->Clip());
    // Nothing to match the model's words to: it is not sent to the scorer.
    p.s.Step(3);
    EXPECT_TRUE(p.modelBodies.empty());
    EXPECT_EQ(p.Card().Model(), WordCard::ModelState::Unaligned);
}

TEST(WordCard, AModelThatCannotBeAlignedPlaysTheWholeSentence) {
    const FakeReply failures[] = {
        Json("busy", 503),
        Json(R"({"Score":99,"WordScores":[99,99,99]})"),  // a scorer that knows nothing of the detail
        Json(
            R"({"Score":99,"WordScores":[99,99],"WordDetails":[{"Start":0,"End":1,"Phones":[{"Phone":"AY","Score":9}]},
                 {"Start":0,"End":1,"Phones":[{"Phone":"AY","Score":9}]}]})"),  // another count of words
    };
    for (const FakeReply& failure : failures) {
        CardPractice p;
        p.modelReply = failure;
        p.modelReply.delayPolls = 5;
        p.Practise();
        p.s.Tap(p.Word(1));
        // Asked for while the alignment is on its way, the model plays once it has settled.
        p.s.Tap("WordCardModelBtn");
        EXPECT_FALSE(p.Playing());
        p.s.Step(6);
        EXPECT_EQ(p.Card().Model(), WordCard::ModelState::Unaligned)
            << failure.status << " " << p.modelBodies.size();
        EXPECT_EQ(p.Playing(), p.s.Row(0).source->Clip()) << failure.status;
        // The learner's own word still plays.
        p.s.Tap("WordCardOwnBtn");
        ASSERT_TRUE(p.Playing());
        EXPECT_NE(p.Playing(), p.s.Row(0).source->Clip());
    }
}

TEST(WordCard, AWordWhoseDetailDoesNotFitShowsOnlyTheWordAndPlainWordsTakeNoTaps) {
    CardPractice p;
    // "think" ends before it starts: its detail is dropped, its neighbours keep theirs.
    p.PractiseWithThinkAt(R"("Start":0.95,"End":0.45)");
    EXPECT_EQ(p.Text("WordCardWord"), "think");
    EXPECT_FALSE(p.Shown("WordCardSounds"));
    EXPECT_FALSE(p.Shown("WordCardOwnBtn"));
    p.s.Tap("WordCardNextBtn");
    EXPECT_TRUE(p.Shown("WordCardSounds"));
    EXPECT_TRUE(p.Shown("WordCardOwnBtn"));
    p.s.Tap("WordCardCloseBtn");

    // Scores that do not fit the sentence leave it plain, and a plain word opens nothing.
    p.takeReply = Json(R"({"Score":70,"WordScores":[96,41.5]})");
    p.s.Tap("RetryRecordBtn");
    p.Practise();
    EXPECT_EQ(p.Word(1).GetLabel()->color, PlainWordColor);
    p.s.Tap(p.Word(1));
    EXPECT_FALSE(p.Shown("WordCard"));
}

TEST(WordCard, AWordLeftOutOfTheTakeHasItsSoundsButNothingOfItsOwnToPlay) {
    CardPractice p;
    p.PractiseWithThinkAt(R"("Start":0.45,"End":0.45)");
    EXPECT_TRUE(p.Shown("WordCardSounds"));
    EXPECT_FALSE(p.Shown("WordCardOwnBtn"));
    EXPECT_TRUE(p.Shown("WordCardModelBtn"));
}

// The follow-read result: the take on the player opens its words' cards, with that take's own
// recording and its row's model.
TEST(WordCard, TheTakeOnTheFollowReadPlayerOpensItsWords) {
    LessonScene s(Voice(60));
    SoundTable::InstallForApp(
        SoundTable::Read(std::filesystem::path(QUILLORA_SOURCE_DIR) / "assets" / SoundTable::FileName));
    s.OpenAndLoad("Story", {{"I think so.", std::nullopt, 1}});
    s.Row(0).source->SetClip(AudioClip::Create("model", 8000, 1, 8000));
    const std::string url = ScoringAddress(Endpoints::Current().ersUrl, "I think so.");
    int scorings = 0;
    s.http.SetHandler([&](const HttpRequestSpec& spec) -> std::optional<FakeReply> {
        if (spec.url != url) return std::nullopt;
        return Json(++scorings == 1 ? SinkReply : ModelReply);
    });
    s.Tap("SetStoryUIBtn");
    s.Tap("ToStartPractice");
    for (int i = 0; i < 600 && !s.Find("StoryRecordResultRoot").ActiveInTree(); ++i) s.Step();
    s.Step(10);
    Element& words = s.Find("StoryRowWords");
    ASSERT_GE(words.ChildCount(), 3u);
    EXPECT_EQ(words.Child(1).GetLabel()->color, style::ScorePractise);
    s.Tap(words.Child(1));
    ASSERT_TRUE(s.Find("WordCard").ActiveInTree());
    EXPECT_EQ(s.Find("WordCardWord").GetLabel()->text, "think");
    EXPECT_EQ(s.Find("WordTipText").GetLabel()->text, "[θ] 舌尖輕放在上下門牙之間，送氣發音，不要發成 s");
    WordCard& card = *s.Find("WordCardCtrl").GetComponent<WordCard>();
    s.Tap("WordCardOwnBtn");
    ASSERT_TRUE(card.Sound()->IsPlaying());
    EXPECT_EQ(card.Sound()->Clip()->Samples(), WordFrames(0.45, 0.95, 8000));
    s.Step(2);
    EXPECT_EQ(scorings, 2);
    EXPECT_EQ(card.Model(), WordCard::ModelState::Aligned);
    s.Tap("WordCardModelBtn");
    EXPECT_EQ(card.Sound()->Clip()->Samples(), WordFrames(0.1, 0.35, 8000));
    SoundTable::InstallForApp({});
}

}  // namespace
}  // namespace quillora
