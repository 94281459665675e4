// The list follows the whole-lesson audio: the row its position is in is highlighted and brought
// into view under the audio card, and ‹ › go from sentence to sentence; rows whose time codes
// cannot be right are not followed.
#include "lesson/lesson_audio_follow.hpp"

#include <gtest/gtest.h>

#include "platform/audio/sound_source.hpp"
#include "playback/audio_root.hpp"
#include "tests/lesson/lesson_fixture.hpp"
#include "ui/style.hpp"

namespace quillora {
namespace {

using nlohmann::json;
using testing::LessonScene;

constexpr const char* ModuleAudio = "http://media.test/m1/all.mp3";

struct FollowScene {
    // `codes`: each sentence's timeCode_Normal, or null for none; the audio is 12 s long.
    explicit FollowScene(const std::vector<json>& codes) {
        std::vector<testing::SentenceSpec> lines;
        for (std::size_t i = 0; i < codes.size(); ++i)
            lines.emplace_back("Sentence number " + std::to_string(i) + " of the lesson, said aloud.");
        json module = LessonScene::ModuleReply("Text", lines);
        for (std::size_t i = 0; i < codes.size(); ++i) {
            if (!codes[i].is_null()) module["data"]["sentences"][i]["timeCode_Normal"] = codes[i];
        }
        module["data"]["audio"] = ModuleAudio;
        s.http.ReplyBytes(std::string(ModuleAudio) + "?temp=temp.mp3", testing::MakeMp3(12));
        s.OpenAndLoadModule(module);
        s.Tap("LessonAudioOpenBtn");
        for (int i = 0; i < 30 && !Audio().isAudioLoad; ++i) s.Step();
        s.Step();
    }
    AudioRoot& Audio() { return *s.Find("LessonAudioArea").GetComponent<AudioRoot>(); }
    LessonAudioFollow& Follow() { return *s.Find("LessonAudioFollow").GetComponent<LessonAudioFollow>(); }
    float Position() { return Audio().source->Time(); }
    // Rows shown as followed (their own highlight).
    std::vector<int> Highlighted() {
        std::vector<int> rows;
        for (std::size_t i = 0; i < s.Rows().size(); ++i) {
            if (s.Rows()[i]->GetImage()->color == style::RowFollowed) rows.push_back(static_cast<int>(i));
        }
        return rows;
    }
    void Next() {
        s.Tap("LessonAudioNextBtn");
        s.Step();
    }
    void Previous() {
        s.Tap("LessonAudioPrevBtn");
        s.Step();
    }

    LessonScene s;
};

json Code(int begin, int end) { return {{"begin", begin}, {"end", end}}; }

TEST(LessonAudioFollow, TheRowBeingReadIsHighlightedAndPreviousNextGoFromSentenceToSentence) {
    // Row 2's code is reversed and row 4's ends past the audio: neither is followed.
    FollowScene f({Code(300, 2000), Code(2700, 4500), Code(6000, 5000), Code(5200, 8000), Code(9000, 14000)});
    ASSERT_TRUE(f.Audio().isAudioLoad);
    ASSERT_EQ(f.Follow().Times().Spans().size(), 3u);
    EXPECT_EQ(f.Highlighted(), std::vector<int>{}) << "the lead-in before the first sentence";

    f.Next();
    EXPECT_NEAR(f.Position(), 0.3f, 0.05f);
    EXPECT_EQ(f.Follow().FollowedRow(), 0);
    EXPECT_EQ(f.Highlighted(), std::vector<int>{0});
    f.Next();
    EXPECT_NEAR(f.Position(), 2.7f, 0.05f);
    EXPECT_EQ(f.Highlighted(), std::vector<int>{1});
    f.Next();
    EXPECT_NEAR(f.Position(), 5.2f, 0.05f) << "past the row that is not followed";
    EXPECT_EQ(f.Highlighted(), std::vector<int>{3});
    f.Next();
    EXPECT_NEAR(f.Position(), 5.2f, 0.1f) << "nothing after the last followed row";
    f.Previous();
    EXPECT_NEAR(f.Position(), 2.7f, 0.05f);
    EXPECT_EQ(f.Highlighted(), std::vector<int>{1});

    // Playing on, the highlight goes with the audio: into the pause after row 1, then row 3.
    ASSERT_TRUE(f.Audio().source->IsPlaying());
    f.s.Step(60);  // 2 s: 4.7 s
    EXPECT_EQ(f.Highlighted(), std::vector<int>{}) << "between sentences nothing is read";
    f.s.Step(30);  // 5.7 s
    EXPECT_EQ(f.Highlighted(), std::vector<int>{3});
}

TEST(LessonAudioFollow, ClosingTheCardEndsTheFollowingAndTheCurrentRowKeepsItsOwnLook) {
    FollowScene f({Code(300, 2000), Code(2700, 4500)});
    f.Next();
    EXPECT_EQ(f.Highlighted(), std::vector<int>{0});
    f.s.Tap("LessonAudioCloseBtn");
    f.s.Step();
    EXPECT_EQ(f.Highlighted(), std::vector<int>{});
    EXPECT_EQ(f.s.Rows()[0]->GetImage()->color, style::RowPlain);

    // The current row shows as current, also while the audio reads it.
    f.s.Tap("SetSingleUIBtn");
    f.s.Tap(f.s.Rows()[0]->Child(0));
    f.s.Step();
    f.s.Tap("LessonAudioOpenBtn");
    f.s.Tap("LessonAudioPrevBtn");
    f.s.Step();
    EXPECT_EQ(f.Follow().FollowedRow(), 0);
    EXPECT_EQ(f.s.Rows()[0]->GetImage()->color, style::RowCurrent);
}

TEST(LessonAudioFollow, AFarRowIsBroughtIntoViewUnderTheCard) {
    std::vector<json> codes;
    for (int i = 0; i < 12; ++i) codes.push_back(Code(100 + i * 900, 100 + i * 900 + 800));
    FollowScene f(codes);
    Element& list = f.s.Find("LessonSentenceListObj");
    ASSERT_GT(list.Height(), 2 * LessonCtrl::VisibleHeight) << "a list longer than its window";
    f.Previous();  // to the first sentence, whatever the audio has played of it
    ASSERT_EQ(f.Follow().FollowedRow(), 0);
    for (int i = 0; i < 9; ++i) f.Next();
    ASSERT_EQ(f.Follow().FollowedRow(), 9);
    f.s.Step(40);  // the scroll's way
    const float card = f.s.Find("LessonAudioArea").Height();
    const float top = f.s.Ctrl().RowOffset(9) - list.AnchoredPosition().y;
    EXPECT_GE(top, card) << "not under the card";
    EXPECT_LE(top + f.s.Rows()[9]->Height(), LessonCtrl::VisibleHeight) << "not below the window";

    // The first row comes out from under the card: the list is pulled down, and back up once
    // the card is closed.
    for (int i = 0; i < 10; ++i) f.Previous();
    ASSERT_EQ(f.Follow().FollowedRow(), 0);
    f.s.Step(40);
    EXPECT_LT(list.AnchoredPosition().y, 0);
    EXPECT_GE(-list.AnchoredPosition().y, card);
    f.s.Tap("LessonAudioCloseBtn");
    f.s.Step(40);
    EXPECT_FLOAT_EQ(list.AnchoredPosition().y, 0);
}

struct BadCodesCase {
    const char* what;
    std::vector<json> codes;
};

class WithoutUsableCodes : public ::testing::TestWithParam<BadCodesCase> {};

// Codes that cannot be right anywhere: nothing is followed, and ‹ › are dimmed and do nothing.
TEST_P(WithoutUsableCodes, NothingIsFollowedAndTheControlsAreDimmed) {
    FollowScene f(GetParam().codes);
    EXPECT_TRUE(f.Follow().Times().Empty()) << GetParam().what;
    EXPECT_EQ(f.s.Find("LessonAudioNextBtn").GetImage()->color, style::ControlDimmed);
    EXPECT_EQ(f.s.Find("LessonAudioPrevBtn").GetImage()->color, style::ControlDimmed);
    const float before = f.Position();
    f.Next();
    f.Previous();
    EXPECT_NEAR(f.Position(), before, 0.2f) << "only the frames' own progress";
    f.s.Step(60);
    EXPECT_EQ(f.Highlighted(), std::vector<int>{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WithoutUsableCodes,
    ::testing::Values(BadCodesCase{"missing", {nullptr, nullptr}},
                      BadCodesCase{"keys without values", {json::object(), json::object()}},
                      BadCodesCase{"negative", {Code(-900, -100), Code(-50, 800)}},
                      BadCodesCase{"reversed", {Code(2000, 1000), Code(4000, 3000)}},
                      BadCodesCase{"overlapping", {Code(100, 3000), Code(2000, 5000)}},
                      BadCodesCase{"past the audio's end", {Code(15000, 16000), Code(16000, 18000)}}));

}  // namespace
}  // namespace quillora
