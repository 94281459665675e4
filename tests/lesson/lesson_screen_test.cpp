/*
 * Checks the loaded lesson screen: which rows and speaker buttons are built, what a practice
 * choice sets, how the option menu slides and which element takes a tap. Most tests load a lesson
 * with OpenAndLoad, act by tapping or by calling the screen's handlers, and step the scene where a
 * change needs frames. A tap goes to what lies on top at that place, so the layering of panels,
 * menus and masks decides whether a control can be reached.
 */
#include <gtest/gtest.h>

#include "lesson/option_widgets.hpp"
#include "tests/lesson/lesson_fixture.hpp"

namespace quillora {
namespace {

using testing::LessonScene;
using testing::SentenceSpec;

// A hidden label is given as "-", so a row without a name can be told from one that shows an empty
// text. The label has to be the row's first child.
std::vector<std::string> RowNames(LessonScene& s) {
    std::vector<std::string> names;
    for (Element* row : s.Rows()) {
        Element& label = row->Child(0);
        names.push_back(label.Shown() ? label.GetLabel()->text : "-");
    }
    return names;
}

std::vector<std::string> CharacterButtons(LessonScene& s) {
    std::vector<std::string> names;
    Element& list = s.Find("OptionMenuBList");
    for (std::size_t i = 0; i < list.ChildCount(); ++i) {
        Element& b = list.Child(i);
        // The template stays in the list beside its clones; once hidden, it is left out here.
        if (b.Shown()) names.push_back(b.Child(0).GetLabel()->text);
    }
    return names;
}

TEST(LessonScreen, DialogueSpeakersCarryOverToUnnamedLines) {
    LessonScene s;
    // Missing and empty names are treated alike: the second sentence takes A and the fourth takes
    // B. A speaks again in the fifth but is listed once, as names are kept in order of first
    // appearance.
    s.OpenAndLoad("Dialog",
                  {{"One.", "A"}, {"Two.", std::nullopt}, {"Three.", "B"}, {"Four.", ""}, {"Five.", "A"}});
    EXPECT_EQ(RowNames(s), (std::vector<std::string>{"A", "A", "B", "B", "A"}));
    EXPECT_EQ(s.UI().charactorsName, (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(s.Find("OptionCharactorBtn").Shown());
    // The buttons label themselves when the menu first shows.
    s.UI().OptionMenuBOn();
    s.Step();
    EXPECT_EQ(CharacterButtons(s), (std::vector<std::string>{"A", "B"}));
    // The shared record was written: the loader's sentence 2 now names A.
    EXPECT_EQ(s.Root().LessonInfo->data->sentences->at(1).name, "A");
}

TEST(LessonScreen, SpeakerNamesDifferingInLetterCaseAreTwoCharacters) {
    LessonScene s;
    s.OpenAndLoad("Dialog", {{"One.", "amy"}, {"Two.", "Amy"}, {"Three.", "amy"}});
    EXPECT_EQ(s.UI().charactorsName, (std::vector<std::string>{"amy", "Amy"}));
}

TEST(LessonScreen, AnUnnamedFirstLineOfADialogueKeepsAnEmptyNameAndOffersNoCharacter) {
    LessonScene s;
    // The first row has no earlier speaker to take over, so it stays unnamed, while the third
    // takes B from the second.
    s.OpenAndLoad("Dialog", {{"One.", std::nullopt}, {"Two.", "B"}, {"Three.", std::nullopt}});
    EXPECT_EQ(RowNames(s), (std::vector<std::string>{"-", "B", "B"}));
    EXPECT_EQ(s.UI().charactorsName, (std::vector<std::string>{"B"}));
}

TEST(LessonScreen, AMonologueHasNoCharactersAndHidesNamesItLacks) {
    LessonScene s;
    // In a story a name is not carried over: the third row stays unnamed although Narrator spoke
    // before it.
    s.OpenAndLoad("Story", {{"One.", std::nullopt}, {"Two.", "Narrator"}, {"Three.", std::nullopt}});
    EXPECT_EQ(RowNames(s), (std::vector<std::string>{"-", "Narrator", "-"}));
    EXPECT_TRUE(s.UI().charactorsName.empty());
    EXPECT_FALSE(s.Find("OptionCharactorBtn").Shown());
    EXPECT_TRUE(CharacterButtons(s).empty());
}

TEST(LessonScreen, RowsAndLinesAlternateAndTemplatesAreHidden) {
    for (std::size_t n : {1u, 2u, 5u}) {
        std::vector<SentenceSpec> sentences;
        for (std::size_t i = 0; i < n; ++i)
            sentences.emplace_back("Sentence " + std::to_string(i) + ".", "A");
        LessonScene s;
        s.OpenAndLoad("Dialog", sentences);
        const auto shown = s.ShownListChildren();
        // n rows with a line between neighbours make n + (n - 1) children: 1 for one sentence, 3
        // for two, 9 for five. No line follows the last row.
        ASSERT_EQ(shown.size(), 2 * n - 1) << n;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            // Clones have a # after the template's name, so this prefix also shows that no
            // template is among the visible children.
            EXPECT_EQ(shown[i]->Name().rfind(i % 2 == 0 ? "LessonSentenceObj#" : "LessonLineObj#", 0), 0u)
                << shown[i]->Name();
        }
        EXPECT_FALSE(s.Find("LessonSentenceObj").Shown());
        EXPECT_FALSE(s.Find("LessonLineObj").Shown());
        EXPECT_EQ(s.Row(n - 1).MySentenceObj->GetLabel()->text, "Sentence " + std::to_string(n - 1) + ".");
        EXPECT_FALSE(s.Find("OptionMenuBBtnObj").Shown());
    }
}

TEST(LessonScreen, PracticeChoicesSetModeTitleAndPanels) {
    LessonScene s;
    s.OpenAndLoad("Dialog", {{"One.", "Amy"}, {"Two.", "Ben"}, {"Three.", "Amy"}});
    EXPECT_EQ(s.Find("SystemTitle").GetLabel()->text, "Lesson");
    EXPECT_FALSE(s.Ctrl().CtrlMode.has_value());

    s.Tap("SetStoryUIBtn");
    EXPECT_EQ(s.Ctrl().CtrlMode, PracticeMode::Story);
    EXPECT_EQ(s.Ctrl().nowSentenceObj, s.Rows()[0]);
    EXPECT_EQ(s.Find("LessonTitleText").GetLabel()->text, "全篇跟讀");
    EXPECT_TRUE(s.Find("StoryRecordUIRoot").Shown());
    EXPECT_FALSE(s.Find("OptionMenuA").Shown());

    s.UI().SetSingleUI();
    EXPECT_EQ(s.Ctrl().CtrlMode, PracticeMode::Single);
    EXPECT_EQ(s.Find("LessonTitleText").GetLabel()->text, "單句練習");
    EXPECT_TRUE(s.Find("SingleRecordUIRoot").Shown());

    // The earlier choice hid this menu, so it is shown again before the tap on the character
    // button.
    s.Find("OptionMenuA").Show();
    s.Tap("OptionCharactorBtn");
    EXPECT_TRUE(s.Find("OptionMenuB").Shown());
    // The menu slides in over several frames; the wait lets the button reach its place before it
    // is tapped.
    s.Step(12);
    Element& ben = s.Find("OptionMenuBBtnObj#1");
    s.Tap(ben);
    EXPECT_EQ(s.Ctrl().CtrlMode, PracticeMode::Conversation);
    EXPECT_EQ(s.Ctrl().CharactorName, "Ben");
    EXPECT_EQ(s.Find("LessonTitleText").GetLabel()->text, "角色扮演 - Ben");
    EXPECT_FALSE(s.Find("OptionMenuB").Shown());
    // Ben's own first sentence is row 1, yet the practice starts at row 0, so Amy's sentence comes
    // first.
    EXPECT_EQ(s.Ctrl().nowSentenceObj, s.Rows()[0]);

    // The character button's own handler sets the role alone.
    ben.GetComponent<theCharactorBtn>()->SetName();
    EXPECT_EQ(s.Ctrl().CharactorName, "Ben");
    s.Find("OptionMenuBBtnObj#0").GetComponent<theCharactorBtn>()->SetName();
    EXPECT_EQ(s.Ctrl().CharactorName, "Amy");
}

TEST(LessonScreen, ARowTappedBeforeAKindLeavesNoLiveRecordControlInFollowReading) {
    LessonScene s;
    s.OpenAndLoad("Story", {{"One."}, {"Two."}});
    s.Tap(*s.Rows()[0]);
    // The tap shows the single panel, as the flow requires, but option menu A lies above it.
    EXPECT_TRUE(s.Find("SingleRecordUIRoot").Shown());
    s.Tap(s.Find("SingleRecordStart"));
    // The tap is aimed at the place of the record button, and something else has to receive it.
    EXPECT_EQ(s.t->LastTapReceiver().find("SingleRecordStart"), std::string::npos) << s.t->LastTapReceiver();
    s.Tap("SetStoryUIBtn");
    s.Tap(s.Find("SingleRecordStart"));
    // With follow reading chosen, the same place belongs to the story panel, so the tap cannot
    // start a single recording.
    EXPECT_NE(s.t->LastTapReceiver().find("StoryRecordUIRoot"), std::string::npos) << s.t->LastTapReceiver();
    EXPECT_FALSE(s.microphone->IsRecording());
}

TEST(LessonScreen, OptionMenuBSlidesInHalfTheWayPerFrameAndOutToHidden) {
    LessonScene s;
    s.OpenAndLoad("Dialog", {{"One.", "Amy"}, {"Two.", "Ben"}});
    Element& panel = s.Find("OptionMenuBPanel");
    s.UI().OptionMenuBOn();
    EXPECT_EQ(panel.AnchoredPosition(), (Vec2{-1280, 0}));
    s.Step();
    // A frame covers half of what is left: -1280, -640, -320. After ten frames halving alone would
    // leave -1.25, so the slide has to end on the target itself, and it then removes its animator.
    EXPECT_FLOAT_EQ(panel.AnchoredPosition().x, -640);
    s.Step();
    EXPECT_FLOAT_EQ(panel.AnchoredPosition().x, -320);
    s.Step(8);
    EXPECT_EQ(panel.AnchoredPosition(), (Vec2{0, 0}));
    EXPECT_EQ(panel.GetComponent<LessonOptionMenuBAni>(), nullptr);
    EXPECT_TRUE(s.Find("OptionMenuB").Shown());

    // Off while sliding in: a jump to (0, 0), then out, then the menu hides.
    s.UI().OptionMenuBOn();
    // Two frames in, the panel is still on its way at -320, so OptionMenuBOff meets a running
    // animator.
    s.Step(2);
    s.UI().OptionMenuBOff();
    EXPECT_EQ(panel.AnchoredPosition(), (Vec2{0, 0}));
    s.Step();
    EXPECT_FLOAT_EQ(panel.AnchoredPosition().x, -640);
    s.Step(9);
    EXPECT_EQ(panel.AnchoredPosition(), (Vec2{-1280, 0}));
    EXPECT_FALSE(s.Find("OptionMenuB").Shown());
    // One animator at a time.
    std::size_t animators = 0;
    // A removed component can still be in the list, so it is skipped and the live animators alone
    // are counted.
    for (const auto& c : panel.Components())
        animators += !c->Removed() && c->TypeName() == "LessonOptionMenuBAni";
    EXPECT_EQ(animators, 1u);
}

TEST(LessonScreen, OptionWidthFitsTheScreen) {
    struct Case {
        int w, h;
        float margin, expected;
    };
    // The expected widths agree with 1280 * w / h - margin: 1280 * 1080 / 1920 = 720, less a
    // margin of 40 gives 680, and 1280 * 1080 / 2340 = 590.769. A taller screen therefore gets a
    // narrower target.
    for (const Case c :
         {Case{1080, 1920, 0, 720}, Case{1080, 1920, 40, 680}, Case{1080, 2340, 0, 590.769f}}) {
        testing::TestEngine t({}, c.w, c.h);
        Element& target = t->Root().AddChild("Target");
        target.SetSizeDelta({100, 55});
        auto& fit = t->Root().AddChild("Fit").AddComponent<AutoOptionWidth>();
        fit.TargetObj = target;
        fit.ScreenRatio = c.margin;
        t.Step();
        EXPECT_NEAR(target.Width(), c.expected, 0.01) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(target.Height(), 55);
    }
}

TEST(LessonScreen, MasksShowAndHideAndTakeTaps) {
    LessonScene s;
    s.OpenAndLoad("Story", {{"One.", std::nullopt}, {"Two.", std::nullopt}});
    s.UI().SetSingleUI();
    auto& masks = *s.Find("LessonUIMaskRoot").GetComponent<LessonUIMaskRoot>();
    // Switched on twice here and off once below: the mask does not count its calls, so a single
    // Off lets taps through again.
    masks.SentenseMaskOn();
    masks.SentenseMaskOn();
    EXPECT_TRUE(s.Find("SentenseMask").Shown());
    s.Tap(*s.Rows()[1]);
    // SetSingleUI chooses no row by itself, so the null shows that the mask kept the tap from
    // reaching the row.
    EXPECT_EQ(s.Ctrl().nowSentenceObj, nullptr);
    masks.SentenseMaskOff();
    s.Tap(*s.Rows()[1]);
    EXPECT_EQ(s.Ctrl().nowSentenceObj, s.Rows()[1]);
    masks.RecordbtnMaskOn();
    masks.SoundbtnMaskOn();
    EXPECT_TRUE(s.Find("RecordbtnMask").Shown());
    EXPECT_TRUE(s.Find("SoundbtnMask").Shown());
    masks.RecordbtnMaskOff();
    masks.SoundbtnMaskOff();
    EXPECT_FALSE(s.Find("RecordbtnMask").Shown());
    EXPECT_FALSE(s.Find("SoundbtnMask").Shown());
}

}  // namespace
}  // namespace quillora
