/*
 * Checks how the lesson list scrolls, how the current row changes, and what the title bar shows.
 * The scrolling tests use a bench with rows of known heights and no screen around them, so every
 * target can be worked out by hand. A scroll is a ListRollCtrl component on the list: it is there
 * while the list moves and gone once it has arrived, and the tests read its presence as the sign
 * of motion. The other tests open a whole lesson scene with canned replies.
 */
#include <gtest/gtest.h>

#include "app/system_ui.hpp"
#include "tests/lesson/lesson_fixture.hpp"

namespace quillora {
namespace {

using testing::LessonScene;
using testing::TestEngine;

// A controller over rows of fixed heights in a container of a fixed height.
struct RollBench {
    // The list is anchored and pivoted at its top edge, so its y starts at 0 and then equals the
    // distance scrolled.
    explicit RollBench(const std::vector<float>& heights, float containerHeight) {
        Element& list = t->Root().AddChild("List");
        list.SetAnchors({0, 1}, {1, 1});
        list.SetPivot({0.5f, 1});
        list.SetSizeDelta({0, containerHeight});
        const LessonCore lesson = testing::AddBareLesson(t->Root());
        ui = &lesson.ui;
        ctrl = &lesson.ctrl;
        // Has to follow AddBareLesson, which binds this link to an empty child; the bench's own
        // list replaces it.
        ui->LessonSentenceListObj = list;
        for (float h : heights) {
            Element& row = list.AddChild("Row");
            row.SetSizeDelta({0, h});
            ui->LessonSentenceList.Add(row);
        }
        // JumpToNext refuses to move without a story or conversation mode.
        ctrl->CtrlMode = PracticeMode::Story;
    }
    Element& List() { return *ui->LessonSentenceListObj; }
    float Y() { return List().AnchoredPosition().y; }
    // Runs the roller to its end; returns the frames it took.
    int Settle() {
        int frames = 0;
        // The limit of 200 frames ends the loop if a roller never finishes.
        while (List().GetComponent<ListRollCtrl>() != nullptr && frames < 200) {
            t.Step();
            ++frames;
        }
        return frames;
    }

    TestEngine t;
    LessonUI* ui = nullptr;
    LessonCtrl* ctrl = nullptr;
};

TEST(ListRoll, ScrollsTheCurrentRowToTheTopUntilTheEndOfTheList) {
    struct Case {
        float container;
        float second, third;
    };
    // The expected offsets fit the smaller of two values: the heights of the rows above plus 2 for
    // each, and the container height less 670. Row 1 gives 100 + 2 = 102. Row 2 gives 102 + 120 +
    // 2 = 224, which a container of 1000 allows (330) and one of 800 cuts to 130.
    for (const Case c : {Case{1000, 102, 224}, Case{800, 102, 130}}) {
        RollBench b({100, 120, 80}, c.container);
        EXPECT_TRUE(b.ctrl->JumpToNext());
        b.Settle();
        EXPECT_FLOAT_EQ(b.Y(), c.second) << c.container;
        EXPECT_TRUE(b.ctrl->JumpToNext());
        b.Settle();
        EXPECT_FLOAT_EQ(b.Y(), c.third) << c.container;
        EXPECT_EQ(b.ctrl->nowSentenceNum, 2);
        // The last row: false, and the list stays.
        EXPECT_FALSE(b.ctrl->JumpToNext());
        EXPECT_EQ(b.List().GetComponent<ListRollCtrl>(), nullptr);
        EXPECT_FLOAT_EQ(b.Y(), c.third);
    }
}

TEST(ListRoll, NoScrollWhenAlreadyAtTheEndAndANegativeOffsetForAShortList) {
    RollBench atEnd({100, 120, 80}, 800);
    // 130 is already the end for a container of 800, so rolling to row 2 has no distance to cover
    // and adds no roller.
    atEnd.List().SetAnchoredPosition({0, 130});
    atEnd.ctrl->nowSentenceNum = 2;
    atEnd.ctrl->ListRoll();
    EXPECT_EQ(atEnd.List().GetComponent<ListRollCtrl>(), nullptr);

    RollBench shortList({100, 120, 80}, 306);
    EXPECT_TRUE(shortList.ctrl->JumpToNext());
    shortList.Settle();
    // The end lies at 306 - 670 = -364, below row 1's 102, and the smaller value wins even when
    // negative.
    EXPECT_FLOAT_EQ(shortList.Y(), 306 - 670);
}

TEST(ListRoll, ATargetAHundredUnitsAwayMovesAThirdOfTheWayPerFrame) {
    // Rows of 98 plus the gap of 2 put row 1 at exactly 100, and a container of 2000 keeps the end
    // of the list far out of the way.
    RollBench b({98, 98, 98, 98, 98, 98, 98, 98}, 2000);
    EXPECT_TRUE(b.ctrl->JumpToNext());  // target 100
    std::vector<float> moves;
    float last = 0;
    while (b.List().GetComponent<ListRollCtrl>() != nullptr) {
        b.t.Step();
        moves.push_back(b.Y() - last);
        last = b.Y();
    }
    // Guards the indexing below: with fewer moves the test stops here.
    ASSERT_GE(moves.size(), 4u);
    EXPECT_NEAR(moves[0], 33.3, 0.1);
    EXPECT_NEAR(moves[1], 22.2, 0.1);
    EXPECT_NEAR(moves[2], 14.8, 0.1);
    // It ends with a snap of under 2 units onto the end: the last frame covers a third of
    // under 3 units plus that snap.
    EXPECT_LT(moves.back(), 3.0f);
    // Two thirds of the distance remain after each frame: 100, 66.7, 44.4 and so on, down to 2.6
    // after nine. The tenth leaves 1.73, which is under 2, so it snaps.
    EXPECT_EQ(moves.size(), 10u);
    EXPECT_FLOAT_EQ(b.Y(), 100);
    // A new scroll replaces one that runs.
    b.ctrl->AddRollScript({0, 50});
    b.t.Step();
    b.ctrl->AddRollScript({0, 300});
    b.Settle();
    EXPECT_FLOAT_EQ(b.Y(), 300);
}

TEST(ListRoll, JumpToNextOnlyInStoryAndConversation) {
    RollBench b({100, 100}, 1000);
    // Both the single mode and no mode at all must leave the row number untouched.
    for (const std::optional<PracticeMode> mode :
         {std::optional{PracticeMode::Single}, std::optional<PracticeMode>{}}) {
        b.ctrl->CtrlMode = mode;
        EXPECT_FALSE(b.ctrl->JumpToNext());
        EXPECT_EQ(b.ctrl->nowSentenceNum, 0);
    }
    b.ctrl->CtrlMode = PracticeMode::Conversation;
    EXPECT_TRUE(b.ctrl->JumpToNext());
}

TEST(LessonFlow, RetryJumpsToTheFirstRowAtOnce) {
    RollBench b({100, 120, 80}, 1000);
    b.ctrl->CharactorName = "Amy";
    b.ctrl->CtrlMode = PracticeMode::Conversation;
    b.ctrl->JumpToNext();
    b.ctrl->JumpToNext();
    b.t.Step(3);
    // Three frames leave about 66 of the 224 units to go. Without a scroll still running, the
    // checks after the retry would prove nothing.
    ASSERT_NE(b.List().GetComponent<ListRollCtrl>(), nullptr);
    b.ctrl->LessonRetry();
    EXPECT_EQ(b.Y(), 0);
    // The scroll that was still under way is gone with it: the list stays at the top.
    EXPECT_EQ(b.List().GetComponent<ListRollCtrl>(), nullptr);
    // A surviving roller would pull the list away from the top during these frames.
    b.t.Step(20);
    EXPECT_EQ(b.Y(), 0);
    EXPECT_EQ(b.ctrl->nowSentenceNum, 0);
    EXPECT_EQ(b.ctrl->nowSentenceObj, &b.ui->LessonSentenceList[0]);
    EXPECT_EQ(b.ctrl->CtrlMode, PracticeMode::Conversation);
    EXPECT_EQ(b.ctrl->CharactorName, "Amy");
}

TEST(LessonFlow, TappingARowMakesItCurrentAndShowsTheSinglePanel) {
    LessonScene s;
    s.OpenAndLoad("Story", {{"One."}, {"Two."}});
    s.UI().SetSingleUI();
    // Hidden by hand, so that seeing it shown again can only come from the tap.
    s.Find("SingleRecordUIRoot").Hide();
    s.Tap(*s.Rows()[1]);
    EXPECT_EQ(s.Ctrl().nowSentenceObj, s.Rows()[1]);
    EXPECT_EQ(s.Ctrl().nowSentenceNum, 1);
    EXPECT_TRUE(s.Find("SingleRecordUIRoot").Shown());
    s.Tap(*s.Rows()[0]);
    EXPECT_TRUE(s.Find("SingleRecordUIRoot").Shown());
    // Single leaves the current row; Story starts from the first.
    s.Ctrl().SingleSentenceOn();
    EXPECT_EQ(s.Ctrl().nowSentenceObj, s.Rows()[0]);
}

TEST(LessonFlow, ALessonWithoutSentencesLeavesStoryAndRetryWithoutARow) {
    LessonScene s;
    s.OpenAndLoad("Dialog", {});
    EXPECT_TRUE(s.Rows().empty());
    s.UI().SetStoryUI();
    // With no row to start from, story mode is not entered and the mode stays unset.
    EXPECT_FALSE(s.Ctrl().CtrlMode.has_value());
    EXPECT_EQ(s.Ctrl().nowSentenceObj, nullptr);
    s.Ctrl().SetCharactor("Amy");
    s.Ctrl().LessonRetry();
    EXPECT_EQ(s.Ctrl().nowSentenceObj, nullptr);
    EXPECT_FALSE(s.Ctrl().CtrlMode.has_value());
    // Runs the per-frame work with no current row.
    s.Step(3);
}

TEST(LessonFlow, TheTitleIsTheFirstNameEntryOrEmpty) {
    LessonScene s;
    s.Serve("Story", {{"One."}});
    nlohmann::json header = LessonScene::HeaderReply({"m1"}, std::nullopt);
    header["data"]["name_i18N"] =
        nlohmann::json::array({{{"language", "en"}, {"value", "Greetings"}}, {{"value", "問候"}}});
    // Takes the place of the header that Serve registered for the same address, so it comes after
    // Serve and before Open.
    s.http.ReplyText(s.Base() + "Lesson/42", header.dump());
    s.Open();
    s.Step(5);
    EXPECT_EQ(s.Find("SystemTitle").GetLabel()->text, "Greetings");

    // Constructing this scene resets the process-wide values while the first one is still alive,
    // so `s` must not be stepped from here on.
    LessonScene none;
    none.Serve("Story", {{"One."}});
    none.http.ReplyText(none.Base() + "Lesson/42", LessonScene::HeaderReply({"m1"}, std::nullopt).dump());
    none.Open();
    none.Step(5);
    // A missing title does not stop the rows from being built.
    EXPECT_EQ(none.Rows().size(), 1u);
    EXPECT_EQ(none.Find("SystemTitle").GetLabel()->text, "");
}

TEST(LessonFlow, NoLessonIdentifierStartsNoLoad) {
    LessonScene s;
    s.Open("");
    s.Step(5);
    EXPECT_TRUE(s.http.RemoteRequests().empty());
}

TEST(TitleBar, ShowsTheLastTitleWhateverTheLessonId) {
    LessonScene s;
    // No lesson is loaded, so no arriving header can overwrite the titles set below.
    s.Open("");
    s.Step();
    auto& sys = *s.Find("SystemUI").GetComponent<SystemUI>();
    sys.LessonMode("First", "1");
    sys.LessonMode("Second", "anything at all");
    EXPECT_EQ(s.Find("SystemTitle").GetLabel()->text, "Second");
    sys.EverydayMode();
    EXPECT_EQ(s.Find("SystemTitle").GetLabel()->text, "每日一句");
    sys.LessonMode("", "");
    EXPECT_EQ(s.Find("SystemTitle").GetLabel()->text, "");
}

}  // namespace
}  // namespace quillora
