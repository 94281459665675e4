#include "lesson/lesson_ui.hpp"

#include <algorithm>

#include "lesson/lesson_ctrl.hpp"
#include "lesson/lesson_root.hpp"
#include "lesson/lesson_sentence_btn.hpp"
#include "lesson/option_widgets.hpp"
#include "platform/core/engine.hpp"

namespace quillora {

namespace {
bool IsDialog(const LessonRoot& root) {
    return root.LessonInfo && root.LessonInfo->data && root.LessonInfo->data->type == "Dialog";
}
}  // namespace

Task<> LessonUI::GenUI() {
    charactorsName.clear();
    LessonSentenceList.Clear();
    if (!MyRoot->LessonInfo || !MyRoot->LessonInfo->data) co_return;
    const bool dialog = IsDialog(*MyRoot);
    auto& sentences = MyRoot->LessonInfo->data->sentences;
    // Before any row starts: the rows show their speakers and find their words with these.
    speakerNames_ = sentences ? SpeakerNames::Of(*sentences) : SpeakerNames{};
    vocabulary_ = VocabularyIndex::Of(*MyRoot->LessonInfo->data);
    const std::size_t count = sentences ? sentences->size() : 0;
    // The templates are out of sight until there is a lesson: clones are made of them shown.
    LessonSentenceObj->Show();
    LessonLineObj->Show();
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0 && i % RowsPerFrame == 0) {
            // The templates stay out of sight while the rest waits for the next frame.
            LessonSentenceObj->Hide();
            LessonLineObj->Hide();
            co_await NextFrame{};
            LessonSentenceObj->Show();
            LessonLineObj->Show();
        }
        LessonSentences& sentence = (*sentences)[i];
        Element& row = LessonSentenceObj->Clone();
        auto& btn = row.AddComponent<LessonSentenceBtn>();
        if (dialog) {
            // An unnamed line is spoken by whoever spoke last; this writes into the shared
            // record, so the row shows that name. The first line has nobody before it.
            if ((!sentence.name || sentence.name->empty()) && i > 0) sentence.name = (*sentences)[i - 1].name;
            const std::string name = sentence.name.value_or("");
            // Nobody to play without a name: an unnamed first line offers no character.
            if (!name.empty() &&
                std::find(charactorsName.begin(), charactorsName.end(), name) == charactorsName.end()) {
                charactorsName.push_back(name);
            }
        }
        btn.MyData = &sentence;
        btn.MyNum = static_cast<int>(i);
        btn.MyUI = *this;
        LessonSentenceList.Add(row);
        if (i + 1 < count) LessonLineObj->Clone();
    }
    LessonSentenceObj->Hide();
    LessonLineObj->Hide();
}

void LessonUI::SetOptionUI() {
    OptionCharactorBtn->Hide();
    if (IsDialog(*MyRoot)) {
        OptionCharactorBtn->Show();
        for (const std::string& name : charactorsName) {
            Element& copy = OptionMenuBBtnObj->Clone();
            if (auto* btn = copy.GetComponent<theCharactorBtn>()) {
                btn->MyName = name;
                btn->MyShownName = ShownSpeakerName(name);
            }
        }
    }
    OptionMenuBBtnObj->Hide();
}

void LessonUI::SetKindTitle(const std::string& text) {
    LessonTitle->Show();
    if (Element* first = LessonTitle->ChildOrNull(0)) {
        if (Label* label = first->GetLabel()) label->text = text;
    }
}

StoryStartIcons* LessonUI::StoryPanel() const { return StoryRecordUIRoot->GetComponent<StoryStartIcons>(); }

void LessonUI::SetSingleUI() {
    MyRoot->MyCtrl->CtrlMode = PracticeMode::Single;
    SetKindTitle("單句練習");
    LessonSentenceRoot->Show();
    OptionMenuA->Hide();
    SingleRecordUIRoot->Show();
}

void LessonUI::SetStoryUI() {
    MyRoot->MyCtrl->StorySentenceOn();
    SetKindTitle("全篇跟讀");
    LessonSentenceRoot->Show();
    OptionMenuA->Hide();
    StoryRecordUIRoot->Show();
    if (StoryStartIcons* panel = StoryPanel()) panel->SetStoryIcon();
}

void LessonUI::SetConversationUI(Element* objName) {
    const std::string shown =
        (objName != nullptr && objName->GetLabel() != nullptr) ? objName->GetLabel()->text : "";
    // The label shows the speaker's Chinese name; whose lines are the learner's is decided by
    // the key the character button holds.
    std::string key = shown;
    if (objName != nullptr && objName->Parent() != nullptr) {
        if (const auto* btn = objName->Parent()->GetComponent<theCharactorBtn>()) key = btn->MyName;
    }
    MyRoot->MyCtrl->SetCharactor(key);
    SetKindTitle("角色扮演 - " + shown);
    LessonSentenceRoot->Show();
    OptionMenuA->Hide();
    OptionMenuB->Hide();
    StoryRecordUIRoot->Show();
    if (StoryStartIcons* panel = StoryPanel()) panel->SetConversationIcon();
}

void LessonUI::SetTranslationsShown(bool shown) {
    translationsShown_ = shown;
    for (Element* row : LessonSentenceList) {
        if (auto* btn = row->GetComponent<LessonSentenceBtn>()) btn->ShowTranslation(shown);
    }
}

void LessonUI::OptionMenuBOn() {
    OptionMenuB->Show();
    OptionMenuBSlide({-1280, 0}, {0, 0}, 0);
}

// The 1 is not a duration: the animator only tests it for zero, and any other value means hide the
// menu on arrival.
void LessonUI::OptionMenuBOff() { OptionMenuBSlide({0, 0}, {-1280, 0}, 1); }

void LessonUI::OptionMenuBSlide(Vec2 StartPos, Vec2 EndPos, float countTime) {
    Element* panel = OptionMenuB->ChildOrNull(0);
    if (panel == nullptr) return;
    panel->RemoveComponent<LessonOptionMenuBAni>();
    panel->AddComponent<LessonOptionMenuBAni>().SetValue(StartPos, EndPos, countTime);
}

void LessonOptionMenuBAni::SetValue(Vec2 startpos, Vec2 endpos, float CountDown) {
    Owner().SetAnchoredPosition(startpos);
    StartPos = startpos;
    EndPos = endpos;
    // A zero leaves TimeCount as it was, so opening relies on OptionMenuBSlide having just added a
    // new component, whose count starts at 0.
    if (CountDown != 0) TimeCount = CountDown;
}

void LessonOptionMenuBAni::Update() {
    // At 30 frames a second the fraction is 15 / 30 = 0.5: from -1280 the panel goes to -640, then
    // -320, and is 1.25 from its end after ten steps.
    const Vec2 next = SlideStep(StartPos, EndPos, Speed * TheEngine().Clock().FrameTime());
    Owner().SetAnchoredPosition(next);
    // Each step sets out from where the last one ended, which is what slows the panel down as it
    // nears the end.
    StartPos = next;
    // Halving the distance never quite reaches the end, so the last two units are jumped.
    if (Distance(next, EndPos) < 2.0f) {
        Owner().SetAnchoredPosition(EndPos);
        if (TimeCount == 0) {
            Owner().RemoveComponent(*this);
        } else if (Element* menu = Owner().Parent()) {
            // Hides the whole menu around the panel, matching OptionMenuBOn, which shows the menu
            // and not the panel.
            menu->Hide();
        }
    }
}

Task<> LessonOptionMenuBAni::DeActive(float theTime) {
    co_await WaitSeconds{theTime};
    Owner().Hide();
}

}  // namespace quillora
