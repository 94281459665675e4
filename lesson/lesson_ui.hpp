#pragma once

#include <string>
#include <vector>

#include "platform/core/component.hpp"

namespace quillora {

class LessonRoot;

// What the screen builder asks of the follow-read panel's driver, which belongs to the speech
// practice (a folder above this one): show the start picture of the kind just chosen.
class StoryStartIcons {
public:
    virtual void SetStoryIcon() = 0;
    virtual void SetConversationIcon() = 0;

protected:
    ~StoryStartIcons() = default;
};

// Builds the lesson screen from the loaded lesson (one row per sentence, separator lines, the
// speakers of a dialogue as character buttons) and switches it into a practice kind.
class LessonUI : public ComponentOf<LessonUI> {
public:
    static constexpr std::string_view ComponentName = "LessonUI";

    LessonRoot* MyRoot = nullptr;
    Element* LessonSentenceListObj = nullptr;
    Element* LessonSentenceObj = nullptr;
    Element* LessonLineObj = nullptr;
    std::vector<Element*> LessonSentenceList;
    std::vector<std::string> charactorsName;
    Element* LessonTitle = nullptr;
    Element* LessonSentenceRoot = nullptr;
    Element* OptionCharactorBtn = nullptr;
    Element* OptionMenuA = nullptr;
    Element* OptionMenuB = nullptr;
    Element* OptionMenuBBtnObj = nullptr;
    Element* SingleRecordUIRoot = nullptr;
    Element* StoryRecordUIRoot = nullptr;

    void GenUI();
    void SetOptionUI();
    void SetSingleUI();
    void SetStoryUI();
    // objName: the text label that shows the character's name.
    void SetConversationUI(Element* objName);
    void OptionMenuBOn();
    void OptionMenuBOff();
    void OptionMenuBSlide(Vec2 StartPos, Vec2 EndPos, float countTime);

    void Remap(const CloneMap& map) override;

private:
    void SetKindTitle(const std::string& text);
    StoryStartIcons* StoryPanel() const;
};

// Slides option menu B's panel for one movement: half the remaining way per frame at 30 fps.
// TimeCount 0: removes itself on arrival; otherwise hides option menu B on arrival.
class LessonOptionMenuBAni : public ComponentOf<LessonOptionMenuBAni> {
public:
    static constexpr std::string_view ComponentName = "LessonOptionMenuBAni";

    Vec2 StartPos{};
    Vec2 EndPos{};
    float Speed = 15;
    float TimeCount = 0;

    void SetValue(Vec2 startpos, Vec2 endpos, float CountDown);
    void Update() override;
    // Hides the animator's own element after theTime seconds; nothing starts it.
    Task<> DeActive(float theTime);
};

}  // namespace quillora
