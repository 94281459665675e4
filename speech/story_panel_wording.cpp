/*
 * Each Update boils the practice mode, the learner's role and the current line's speaker down to
 * one key. While the key matches the last one nothing is touched; when it differs, the captions
 * are rewritten through Say, which skips labels already right.
 */
#include "speech/story_panel_wording.hpp"

#include "lesson/lesson_ctrl.hpp"
#include "lesson/lesson_sentence_btn.hpp"
#include "lesson/lesson_ui.hpp"
#include "platform/core/element.hpp"

namespace quillora {

namespace {

void Say(Element& element, const std::string& text) {
    if (Label* label = element.GetLabel(); label != nullptr && label->text != text) label->text = text;
}

}  // namespace

void StoryPanelWording::Update() {
    const bool rolePlay = MyCtrl->CtrlMode == PracticeMode::Conversation;
    // The learner's part and the line's speaker are told apart by their keys and shown by the
    // names the lesson gives them in Chinese.
    const std::string& me = MyCtrl->CharactorName;
    // Stays empty in follow-reading, and when the current row, its data or its name is absent.
    std::string speaker;
    if (rolePlay && MyCtrl->nowSentenceObj != nullptr) {
        const auto* row = MyCtrl->nowSentenceObj->GetComponent<LessonSentenceBtn>();
        if (row != nullptr && row->MyData != nullptr) speaker = row->MyData->name.value_or("");
    }
    // With role Amy and speaker Ben the key is C, Amy, Ben, split by \x1f so that adjoining names
    // don't run together. Neither form is empty, so the first Update writes the texts.
    const std::string key = rolePlay ? "C\x1f" + me + "\x1f" + speaker : "S";
    if (key == madeFor_) return;
    madeFor_ = key;
    if (!rolePlay) {
        Say(*Hint, "全篇跟讀：每句先聽示範，倒數後跟著唸，自動錄音");
        Say(*StartCaption, "點擊開始跟讀");
        Say(*ListenCaption, "仔細聽示範…");
        Say(*CountDownCaption, "準備跟著唸");
        Say(*RecordCaption, "錄音中，請跟著唸");
        Say(*ResultTitle, "跟讀完成！聽聽你的錄音");
        return;
    }
    const std::string& shownMe = MyCtrl->MyUI->ShownSpeakerName(me);
    const std::string& shownSpeaker = MyCtrl->MyUI->ShownSpeakerName(speaker);
    Say(*Hint, "你扮演 " + shownMe + "：輪到 " + shownMe + " 的台詞時換你說");
    Say(*StartCaption, "點擊開始角色扮演");
    // Without the empty check, a line with no speaker would count as the learner's whenever no
    // role is set.
    const bool mine = !speaker.empty() && speaker == me;
    Say(*ListenCaption,
        mine ? "仔細聽，接著換你說" : (speaker.empty() ? "仔細聽…" : "聆聽 " + shownSpeaker + " 的台詞…"));
    Say(*CountDownCaption, "換你說了，準備…");
    Say(*RecordCaption, "錄音中，請說出 " + shownMe + " 的台詞");
    Say(*ResultTitle, "角色扮演完成！聽聽你說的台詞");
}

}  // namespace quillora
