#pragma once

namespace quillora {

class Engine;
class Element;
class EveryDaySentenceCtrl;
class EveryDaySpeakSound;
class LoadEveryDaySentence;
class SentenceListRoot;
class SentenceSlider;
class SpeakUIMask;

// What the parts of the daily screen hand each other while the scene is built.
struct DailyScene {
    LoadEveryDaySentence* loader = nullptr;
    EveryDaySentenceCtrl* ctrl = nullptr;
    SpeakUIMask* masks = nullptr;
    SentenceSlider* slider = nullptr;
    Element* sentencesRoot = nullptr;  // the pages' container, slid up by the record panel
    Element* calendarButton = nullptr;
    Element* sliderHint = nullptr;
    EveryDaySpeakSound* sound = nullptr;
};

// The five swipeable sentence pages with the day's caption, hint and calendar button.
void BuildDailyPages(Engine& engine, Element& root, DailyScene& scene);
// The two half-width buttons, the record panel sliding up above them and their masks.
void BuildDailyPractice(Engine& engine, Element& root, DailyScene& scene);
// The month calendar with the day's sentence list, over the whole screen, hidden.
void BuildDailyCalendar(Engine& engine, Element& root, DailyScene& scene);

}  // namespace quillora
