/*
 * Carries the lesson screen from the requested identifier to its title, then tracks which row is
 * being practised and in which mode. The load runs as a task on the lesson root, which calls back
 * into SetOptionUI once the rows are built. The current row is held both as a number and as an
 * element, and the two change together. Scrolling is left to a short-lived component on the list
 * container, replaced whenever a new target is given.
 */
#include "lesson/lesson_ctrl.hpp"

#include "app/system_loading_ctrl.hpp"
#include "lesson/lesson_root.hpp"
#include "lesson/lesson_ui.hpp"
#include "platform/core/engine.hpp"

namespace quillora {

void LessonCtrl::Start() {
    // The title bar names the screen until the lesson's own title is there (and when it never
    // comes).
    MySys.Emit(std::string(ScreenTitle), SystemLoadingCtrl::LessonID.value_or(""));
    if (!SystemLoadingCtrl::HasLesson()) return;
    LessonID = *SystemLoadingCtrl::LessonID;
    StartLesson();
}

void LessonCtrl::StartLesson() { MyRoot->StartTask(MyRoot->LoadLessonInfo(LessonID)); }

void LessonCtrl::SetOptionUI() {
    // The first entry's value, whatever its language; a header without entries has no title.
    std::string title;
    if (MyRoot->LessonTopInfo && MyRoot->LessonTopInfo->data && MyRoot->LessonTopInfo->data->name_i18N &&
        !MyRoot->LessonTopInfo->data->name_i18N->empty()) {
        title = MyRoot->LessonTopInfo->data->name_i18N->front().value.value_or("");
    }
    MySys.Emit(title, LessonID);
    MyUI->SetOptionUI();
}

Element* LessonCtrl::FirstRow() const { return MyUI->LessonSentenceList.At(0); }

void LessonCtrl::SingleSentenceOn() { CtrlMode = PracticeMode::Single; }

void LessonCtrl::StorySentenceOn() {
    // Without rows there is no first row to walk from: nothing changes.
    Element* first = FirstRow();
    if (first == nullptr) return;
    nowSentenceNum = 0;
    CtrlMode = PracticeMode::Story;
    nowSentenceObj = first;
}

void LessonCtrl::SetCharactor(std::string GetName) {
    Element* first = FirstRow();
    if (first == nullptr) return;
    CharactorName = std::move(GetName);
    nowSentenceNum = 0;
    CtrlMode = PracticeMode::Conversation;
    nowSentenceObj = first;
}

// btnNum has to be the index of btnObj in the list, since JumpToNext and ListRoll go on from the
// number alone.
void LessonCtrl::SetNowSentence(Element* btnObj, int btnNum) {
    nowSentenceObj = btnObj;
    nowSentenceNum = btnNum;
    if (!SingleRecordUI->Shown()) SingleRecordUI->Show();
}

// On false the current row stays as it was, as at the end of the list: with 5 rows, index 4 gives
// 4 + 1 >= 5.
bool LessonCtrl::JumpToNext() {
    if (!IsRun(CtrlMode)) return false;
    const auto rows = static_cast<int>(MyUI->LessonSentenceList.size());
    if (nowSentenceNum + 1 >= rows) return false;
    ++nowSentenceNum;
    nowSentenceObj = &MyUI->LessonSentenceList[static_cast<std::size_t>(nowSentenceNum)];
    ListRoll();
    return true;
}

void LessonCtrl::LessonRetry() {
    Element* first = FirstRow();
    if (first == nullptr) return;
    nowSentenceNum = 0;
    nowSentenceObj = first;
    // A scroll still under way would pull the list back down to its old target.
    MyUI->LessonSentenceListObj->RemoveComponent<ListRollCtrl>();
    MyUI->LessonSentenceListObj->SetAnchoredPosition({0, 0});
}

// Rows of 100 and 80 put row 2 at 100 + 2 + 80 + 2 = 184; an index past the end gives the sum over
// all rows.
float LessonCtrl::RowOffset(int index) const {
    // Rows are stacked with a 2-unit separator between them.
    float sum = 0;
    for (int i = 0; i < index && i < static_cast<int>(MyUI->LessonSentenceList.size()); ++i) {
        sum += MyUI->LessonSentenceList[static_cast<std::size_t>(i)].Height() + 2;
    }
    return sum;
}

void LessonCtrl::ListRoll() {
    const float sum = RowOffset(nowSentenceNum);
    Element& list = *MyUI->LessonSentenceListObj;
    const float h = list.Height();
    float target;
    // In a list 1000 high, a row at 184 leaves 816 from its top down and scrolls to the window's
    // top; one at 400 leaves 600, less than 670, so the target stops at 330.
    if (h - sum >= VisibleHeight) {
        target = sum;
    } else {
        // Exact equality can hold because a finished scroll sets the list to its target precisely.
        if (list.AnchoredPosition().y == h - VisibleHeight) return;
        target = h - VisibleHeight;
    }
    AddRollScript({0, target});
}

void LessonCtrl::AddRollScript(Vec2 EndPos) {
    Element& list = *MyUI->LessonSentenceListObj;
    list.RemoveComponent<ListRollCtrl>();
    list.AddComponent<ListRollCtrl>().SetValue(EndPos);
}

void ListRollCtrl::SetValue(Vec2 endpos) {
    StartPos = Owner().AnchoredPosition();
    EndPos = endpos;
}

void ListRollCtrl::Update() {
    const Vec2 next = SlideStep(StartPos, EndPos, Speed * TheEngine().Clock().FrameTime());
    Owner().SetAnchoredPosition(next);
    // The next step starts from here, so steps shrink with the remaining way; the last 2 units are
    // jumped to end the scroll.
    StartPos = next;
    if (Distance(next, EndPos) < 2.0f) {
        Owner().SetAnchoredPosition(EndPos);
        Owner().RemoveComponent(*this);
    }
}

}  // namespace quillora
