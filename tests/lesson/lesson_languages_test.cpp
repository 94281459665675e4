// The lesson list in the learner's language: each row's translation under it (the 中 toggle,
// kept across restarts) and the speakers' Chinese names wherever a speaker is named.
#include <gtest/gtest.h>

#include "app/learner_settings.hpp"
#include "lesson/lesson_translation_toggle.hpp"
#include "lesson/option_widgets.hpp"
#include "tests/lesson/lesson_fixture.hpp"

namespace quillora {
namespace {

using nlohmann::json;
using testing::LessonScene;

// The explicit array keeps this a list with one entry, the shape the lesson service uses for
// translated text.
json ZhTW(const std::string& value) { return json::array({{{"language", "zh-TW"}, {"value", value}}}); }

// An element without a label and one with an empty label both give "".
std::string LabelOf(Element& e) { return e.GetLabel() != nullptr ? e.GetLabel()->text : ""; }

// The element must exist in every row, translated or not: tests read its Shown() to tell, and the
// result of Find is dereferenced unchecked.
Element& TranslationOf(LessonScene& s, std::size_t row) { return *s.Rows().at(row)->Find("TranslationText"); }

// Three rows: one with its Chinese, one with English only, one with none at all.
json ThreeRows() {
    json module = LessonScene::ModuleReply("Text", {"Where is the station?", "Turn left.", "Thank you."});
    auto& sentences = module["data"]["sentences"];
    // English stands first on purpose: code that took the first entry, whatever its language,
    // would repeat the sentence instead of showing the Chinese.
    sentences[0]["text_i18N"] = json::array({{{"language", "en"}, {"value", "Where is the station?"}},
                                             {{"language", "zh-TW"}, {"value", "車站在哪裡？"}}});
    sentences[1]["text_i18N"] = json::array({{{"language", "en-US"}, {"value", "Turn left."}}});
    return module;
}

TEST(LessonTranslations, TheToggleShowsEachRowsChineseUnderItAndRemembersTheChoice) {
    LessonScene s;
    // With no replies registered the module never arrives, which leaves the button in its state
    // before any lesson. OpenAndLoadModule then loads the scene anew.
    s.Open();  // nothing served yet: the lesson does not come
    s.Step(3);
    EXPECT_FALSE(s.Find("LessonTranslationBtn").Shown()) << "nothing to translate before the lesson is there";
    s.OpenAndLoadModule(ThreeRows());
    ASSERT_EQ(s.Rows().size(), 3u);
    Element& toggle = s.Find("LessonTranslationBtn");
    EXPECT_TRUE(toggle.Shown());
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_FALSE(TranslationOf(s, i).Shown()) << "off by default, row " << i;
    // Taken with translations off; the row must grow past this height and later return to exactly
    // it.
    const float before = s.Rows()[0]->Height();

    s.Tap(toggle);
    // Tap has already run one frame; another passes before heights and visibility are read.
    s.Step();
    EXPECT_TRUE(TranslationOf(s, 0).Shown());
    EXPECT_EQ(LabelOf(TranslationOf(s, 0)), "車站在哪裡？");
    EXPECT_FALSE(TranslationOf(s, 1).Shown()) << "English only: the row stays as it is";
    EXPECT_FALSE(TranslationOf(s, 2).Shown()) << "no translation at all";
    EXPECT_GT(s.Rows()[0]->Height(), before) << "the row grows to hold it";
    EXPECT_EQ(LearnerSettings::Read(s.t->Files().DataDir(), LessonTranslationToggle::SettingKey), "on");

    s.Tap(toggle);
    s.Step();
    EXPECT_FALSE(TranslationOf(s, 0).Shown());
    EXPECT_FLOAT_EQ(s.Rows()[0]->Height(), before);
    // Switching off is stored as a value of its own, not by removing the key.
    EXPECT_EQ(LearnerSettings::Read(s.t->Files().DataDir(), LessonTranslationToggle::SettingKey), "off");
}

TEST(LessonTranslations, TheChoiceOutlastsTheApp) {
    LessonScene s;
    // Written before the scene loads, standing in for a choice made in an earlier run. No tap
    // follows, so the rows can only have it from the file.
    ASSERT_TRUE(LearnerSettings::Write(s.t->Files().DataDir(), LessonTranslationToggle::SettingKey, "on"));
    s.OpenAndLoadModule(ThreeRows());
    EXPECT_TRUE(TranslationOf(s, 0).Shown()) << "shown from the start, as the learner left it";
    EXPECT_TRUE(s.Find("LessonTranslationBtn").GetComponent<LessonTranslationToggle>()->On());
}

TEST(LessonTranslations, ALessonWithoutTranslationsHasNoToggle) {
    LessonScene s;
    // Covers three ways of having no usable Chinese: an empty list, a value of blanks only, and an
    // entry that names no language. None of them may bring the button up.
    json module = LessonScene::ModuleReply("Text", {"One.", "Two."});
    module["data"]["sentences"][0]["text_i18N"] = json::array();  // empty
    module["data"]["sentences"][1]["text_i18N"] =
        json::array({{{"language", "zh-TW"}, {"value", "  "}}, {{"value", "二。"}}});  // blank; no language
    s.OpenAndLoadModule(module);
    ASSERT_EQ(s.Rows().size(), 2u);
    EXPECT_FALSE(s.Find("LessonTranslationBtn").Shown());
}

TEST(LessonTranslations, AnUnsavableChoiceStillTakesEffect) {
    LessonScene s;
    s.OpenAndLoadModule(ThreeRows());
    // A directory where the settings file goes: the choice cannot be kept.
    std::filesystem::create_directories(s.t->Files().DataDir() / LearnerSettings::FileName);
    s.Tap("LessonTranslationBtn");
    s.Step();
    EXPECT_TRUE(TranslationOf(s, 0).Shown());
}

// A dialogue whose speakers are named in Chinese on some of their lines only.
json Dialogue() {
    // The third line names no speaker, so it belongs to whoever spoke before it, here Dan.
    json module = LessonScene::ModuleReply("Dialog", {{"Hi, I'm Emma.", "Emma"},
                                                      {"Hello!", "Dan"},
                                                      {"Nice to meet you.", std::nullopt},
                                                      {"Welcome.", "Emma"},
                                                      {"Thanks.", "Zed"}});
    auto& sentences = module["data"]["sentences"];
    sentences[1]["name_i18N"] = json::array({{{"language", "en"}, {"value", "Dan"}}});  // English only
    sentences[3]["name_i18N"] = ZhTW("艾瑪");  // Emma's Chinese name on her second line only
    // An empty Chinese name counts as none, and Zed keeps the name from the lesson.
    sentences[4]["name_i18N"] = ZhTW("");      // empty
    return module;
}

TEST(LessonSpeakerNames, RowsShowTheChineseNameOfTheirSpeaker) {
    LessonScene s;
    s.OpenAndLoadModule(Dialogue());
    ASSERT_EQ(s.Rows().size(), 5u);
    std::vector<std::string> labels;
    for (Element* row : s.Rows()) labels.push_back(LabelOf(row->Child(0)));
    // Row 0 has no Chinese name of its own and takes it from row 3, which shares the key "Emma";
    // names are therefore gathered over the whole lesson before rows are labelled. Row 2 inherits
    // Dan, and rows 1 and 4 fall back on their keys.
    EXPECT_EQ(labels, (std::vector<std::string>{"艾瑪", "Dan", "Dan", "艾瑪", "Zed"}));
    // The key stays what the lesson calls the speaker.
    EXPECT_EQ(s.Row(0).MyData->name, "Emma");
    // The inherited speaker is written into the row's data too, not just into its label.
    EXPECT_EQ(s.Row(2).MyData->name, "Dan");
}

// Follows one choice from menu to rows: the Chinese name is what the learner sees and taps, while
// the controller stores the key. Matching lines by the displayed name would fail wherever the
// lesson data holds only "Emma".
TEST(LessonSpeakerNames, RolePlayIsChosenByTheChineseNameAndRunsOnTheKey) {
    LessonScene s;
    s.OpenAndLoadModule(Dialogue());
    s.Tap("OptionCharactorBtn");
    s.Step(15);
    std::vector<std::string> buttons;
    Element* chosen = nullptr;
    for (Element* e : {s.t->Root().Find("OptionMenuBBtnObj#0"), s.t->Root().Find("OptionMenuBBtnObj#1"),
                       s.t->Root().Find("OptionMenuBBtnObj#2")}) {
        // Stops at a missing button before it is dereferenced.
        ASSERT_NE(e, nullptr);
        buttons.push_back(LabelOf(e->Child(0)));
        if (LabelOf(e->Child(0)) == "艾瑪") chosen = e;
    }
    EXPECT_EQ(buttons, (std::vector<std::string>{"艾瑪", "Dan", "Zed"}));
    // Stays null if no button carries the Chinese name, and the tap below needs an element.
    ASSERT_NE(chosen, nullptr);
    s.Tap(*chosen);
    s.Step(2);
    EXPECT_EQ(s.Ctrl().CharactorName, "Emma") << "whose lines are the learner's: by the key";
    // The title and the hint are for reading, so both use the Chinese name although the stored
    // choice is "Emma".
    EXPECT_EQ(LabelOf(s.Find("LessonTitleText")), "角色扮演 - 艾瑪");
    EXPECT_EQ(LabelOf(s.Find("StoryRecordHint")), "你扮演 艾瑪：輪到 艾瑪 的台詞時換你說");
    // The learner's own lines carry the badge, found by the key.
    EXPECT_TRUE(s.Rows()[0]->Find("OwnLineBadge")->Shown());
    EXPECT_FALSE(s.Rows()[1]->Find("OwnLineBadge")->Shown());
    // Row 0 had no Chinese name in its own data and row 3 did; both get the badge because they
    // share the key.
    EXPECT_TRUE(s.Rows()[3]->Find("OwnLineBadge")->Shown());
}

}  // namespace
}  // namespace quillora
