#pragma once

#include <string>
#include <vector>

#include "lesson/lesson_texts.hpp"
#include "lesson/vocabulary_index.hpp"
#include "platform/core/component.hpp"
#include "platform/core/link.hpp"

namespace quillora {

class LessonRoot;
class LessonSlowReading;
class SlowedClips;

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

    Ref<LessonRoot> MyRoot{this, "MyRoot"};
    Ref<Element> LessonSentenceListObj{this, "LessonSentenceListObj"};
    Ref<Element> LessonSentenceObj{this, "LessonSentenceObj"};
    Ref<Element> LessonLineObj{this, "LessonLineObj"};
    // The rows, in sentence order; built by GenUI.
    RefList<Element> LessonSentenceList{this, "LessonSentenceList"};
    std::vector<std::string> charactorsName;
    Ref<Element> LessonTitle{this, "LessonTitle"};
    Ref<Element> LessonSentenceRoot{this, "LessonSentenceRoot"};
    Ref<Element> OptionCharactorBtn{this, "OptionCharactorBtn"};
    Ref<Element> OptionMenuA{this, "OptionMenuA"};
    Ref<Element> OptionMenuB{this, "OptionMenuB"};
    Ref<Element> OptionMenuBBtnObj{this, "OptionMenuBBtnObj"};
    Ref<Element> SingleRecordUIRoot{this, "SingleRecordUIRoot"};
    Ref<Element> StoryRecordUIRoot{this, "StoryRecordUIRoot"};
    // The model audio slowed for the learner's speed (the scene's); none: the rows play their
    // audio as recorded whatever the speed.
    OptionalRef<SlowedClips> ModelClips{this, "ModelClips"};
    // The lesson's slow reading, which the rows play at 0.75× where it has their sentence.
    OptionalRef<LessonSlowReading> SlowReading{this, "SlowReading"};

    // Builds the rows, RowsPerFrame a frame (a lesson of 500 rows built at once held its frame
    // for 12 ms); done once every row is there.
    Task<> GenUI();
    static constexpr std::size_t RowsPerFrame = 100;
    void SetOptionUI();
    void SetSingleUI();
    void SetStoryUI();
    // objName: the text label that shows the character's name.
    void SetConversationUI(Element* objName);
    void OptionMenuBOn();
    void OptionMenuBOff();
    void OptionMenuBSlide(Vec2 StartPos, Vec2 EndPos, float countTime);

    // How a speaker (by the `name` key of its lines) is shown: its Chinese name where the lesson
    // gives one. Known once GenUI has started.
    const std::string& ShownSpeakerName(const std::string& key) const { return speakerNames_.Shown(key); }
    // The lesson's words and phrases, for the rows to find in their sentences.
    const VocabularyIndex& Vocabulary() const { return vocabulary_; }
    // Each row's translation under its sentence, or not; rows built later follow it too.
    bool TranslationsShown() const { return translationsShown_; }
    void SetTranslationsShown(bool shown);
    // A row's underlined word or phrase was tapped (the scene opens the vocabulary card on it).
    Signal<VocabularyEntry> VocabularyChosen{this, "VocabularyChosen"};

private:
    void SetKindTitle(const std::string& text);
    StoryStartIcons* StoryPanel() const;
    SpeakerNames speakerNames_;
    VocabularyIndex vocabulary_;
    bool translationsShown_ = false;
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
