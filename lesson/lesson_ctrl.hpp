#pragma once

#include <optional>
#include <string>

#include "app/modes.hpp"
#include "platform/core/component.hpp"

namespace quillora {

class LessonRoot;
class LessonUI;
class SystemUI;
class LearningRecord;
class StoryRecordUIRoot;

// Drives a lesson: starts the load, shows the title, holds the practice mode and the current
// sentence, moves on during follow-reading and role-play, and scrolls the list to the current row.
class LessonCtrl : public ComponentOf<LessonCtrl> {
public:
    static constexpr std::string_view ComponentName = "LessonCtrl";

    LessonRoot* MyRoot = nullptr;
    LessonUI* MyUI = nullptr;
    SystemUI* MySys = nullptr;
    Element* OptionCharactorBtn = nullptr;
    Element* OptionMenuBBtnObj = nullptr;
    // None until the learner picks a practice kind.
    std::optional<PracticeMode> CtrlMode;
    Element* nowSentenceObj = nullptr;
    int nowSentenceNum = 0;
    Element* SingleRecordUI = nullptr;
    StoryRecordUIRoot* MyStoryUI = nullptr;
    std::string CharactorName;
    LearningRecord* MyRecord = nullptr;

    void Start() override;
    void StartLesson();
    void SetOptionUI();
    void SingleSentenceOn();
    void StorySentenceOn();
    void SetCharactor(std::string GetName);
    void SetNowSentence(Element* btnObj, int btnNum);
    bool JumpToNext();
    void LessonRetry();
    void ListRoll();
    void AddRollScript(Vec2 EndPos);

    void Remap(const CloneMap& map) override;

    // The height of the list's visible window.
    static constexpr float VisibleHeight = 670;

private:
    Element* FirstRow() const;
    std::string LessonID;
};

// Moves the list container to the end of one scroll, a third of the remaining way per frame
// at 30 frames per second, and removes itself on arrival.
class ListRollCtrl : public ComponentOf<ListRollCtrl> {
public:
    static constexpr std::string_view ComponentName = "ListRollCtrl";

    Vec2 StartPos{};
    Vec2 EndPos{};
    float Speed = 10;

    void SetValue(Vec2 endpos);
    void Update() override;
};

}  // namespace quillora
