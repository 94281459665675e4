#pragma once

#include <optional>
#include <string>

#include "app/modes.hpp"
#include "platform/core/component.hpp"
#include "platform/core/link.hpp"

namespace quillora {

class LessonRoot;
class LessonUI;
class LearningRecord;

// Drives a lesson: starts the load, shows the title, holds the practice mode and the current
// sentence, moves on during follow-reading and role-play, and scrolls the list to the current row.
class LessonCtrl : public ComponentOf<LessonCtrl> {
public:
    static constexpr std::string_view ComponentName = "LessonCtrl";

    Ref<LessonRoot> MyRoot{this, "MyRoot"};
    Ref<LessonUI> MyUI{this, "MyUI"};
    // The system menu, whose title bar shows the lesson's title: told the title and the lesson
    // identifier once the lesson is there.
    Signal<std::string, const std::string&> MySys{this, "MySys", Wiring::Required};
    // Scene references nothing here reads.
    OptionalRef<Element> OptionCharactorBtn{this, "OptionCharactorBtn"};
    OptionalRef<Element> OptionMenuBBtnObj{this, "OptionMenuBBtnObj"};
    // None until the learner picks a practice kind.
    std::optional<PracticeMode> CtrlMode;
    // None until a row is chosen.
    OptionalRef<Element> nowSentenceObj{this, "nowSentenceObj"};
    int nowSentenceNum = 0;
    Ref<Element> SingleRecordUI{this, "SingleRecordUI"};
    // The follow-read panel's driver (a scene reference nothing here reads).
    OptionalRef<Component> MyStoryUI{this, "MyStoryUI"};
    std::string CharactorName;
    // The learning-record uploader, which the practice panels reach through here.
    OptionalRef<LearningRecord> MyRecord{this, "MyRecord"};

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
    // The lesson asked for (what the device keeps its takes under).
    const std::string& LessonId() const { return LessonID; }
    // How far down the list row `index` begins (the rows before it and their separators).
    float RowOffset(int index) const;

    // The title bar's text before the lesson's title is known.
    static constexpr std::string_view ScreenTitle = "課文練習";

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
