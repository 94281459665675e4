#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/component.hpp"
#include "platform/core/link.hpp"
#include "platform/core/widgets.hpp"
#include "progress/progress_store.hpp"

namespace quillora {

class Engine;

// The learner's progress over days, over the whole screen: the streak, the days practised this
// month, the sentences practised in all and the takes of this week; the daily mean score of the
// last 30 days as a line; the ten words most often scored low in those days, each with the
// sentence it was last weak in (a tap opens that sentence where it can be opened); and the
// clearing of everything kept, after a question. An empty history says how to start.
class ProgressUI : public ComponentOf<ProgressUI> {
public:
    static constexpr std::string_view ComponentName = "ProgressUI";
    static constexpr int ChartDays = 30;
    static constexpr std::size_t WordRows = 10;

    Ref<Element> Sheet{this, "Sheet"};
    // The four figures (labels).
    Ref<Element> StreakValue{this, "StreakValue"};
    Ref<Element> MonthDaysValue{this, "MonthDaysValue"};
    Ref<Element> SentencesValue{this, "SentencesValue"};
    Ref<Element> WeekTakesValue{this, "WeekTakesValue"};
    // What shows with a history, and the words for an empty one.
    Ref<Element> Content{this, "Content"};
    Ref<Element> EmptyText{this, "EmptyText"};
    // The chart's picture (a raw image), and its first day's date under it (a label).
    Ref<Element> Chart{this, "Chart"};
    Ref<Element> ChartStart{this, "ChartStart"};
    // Shown when the 30 days hold no take although the history does.
    Ref<Element> ChartEmpty{this, "ChartEmpty"};
    Ref<Element> WordsEmpty{this, "WordsEmpty"};
    // Per weak word: its row, the word, how often, the sentence, the mark that it opens.
    RefList<Element> WordLines{this, "WordLines"};
    RefList<Element> WordTexts{this, "WordTexts"};
    RefList<Element> WordTimes{this, "WordTimes"};
    RefList<Element> WordSentences{this, "WordSentences"};
    RefList<Element> WordOpens{this, "WordOpens"};
    Ref<Element> ClearBtn{this, "ClearBtn"};
    Ref<Element> ClearQuestion{this, "ClearQuestion"};
    // A weak word's sentence was chosen; the screen has closed and the sentence waits for the
    // scene that can show it (TakeProgressJump).
    Signal<SentenceKey> SentenceChosen{this, "SentenceChosen"};

    ProgressUI() = default;
    ProgressUI(const ProgressUI&) = default;

    void Open();
    void Close();
    bool IsOpen() const;
    void Update() override;
    // A weak word's row (its argument the row).
    void ChooseWord(Element* line);
    void AskClear();
    void ConfirmClear();
    void CancelClear();

    // What the screen shows now, for those who check it.
    const ProgressSummary& Shown() const { return summary_; }
    const std::vector<DayMean>& ShownMeans() const { return means_; }
    const std::vector<WeakWord>& ShownWords() const { return words_; }

private:
    void Refresh();
    ProgressSummary summary_;
    std::vector<DayMean> means_;
    std::vector<WeakWord> words_;
    std::int32_t today_ = 0;
    std::uint64_t written_ = 0;
    std::uint64_t clears_ = 0;
};

// Whether a weak word's sentence can be opened from this run: a daily sentence always (its day's
// page), a lesson's row when it is of the lesson the app was opened with.
bool CanOpenSentence(const SentenceKey& sentence);

// A sentence the progress screen asked to open, waiting for the scene that shows it (the lesson
// or the sentence of the day, after a switch between them if need be). Taken once.
void RequestProgressJump(Engine& engine, SentenceKey sentence);
std::optional<SentenceKey> TakeProgressJump(Engine& engine, TakeKind kindOf);

// The chart of daily means: `days` days up to `todayKey` from left to right, 0 to 100 from the
// bottom up; guide lines at 60 and 80, the days' means joined by a line and each marked with a
// dot in its score's colour. Transparent elsewhere.
struct ChartGeometry {
    int width = 0;
    int height = 0;
    int days = ProgressUI::ChartDays;
    static constexpr int Pad = 10;
    // The pixel (from the top left) of a day's mean.
    int X(int dayIndex) const;
    int Y(float score) const;
};
std::shared_ptr<Texture> DrawMeanChart(const std::vector<DayMean>& means, std::int32_t todayKey,
                                       const ChartGeometry& geometry);

// Tells the learner once about a store that was set aside or a take that could not be kept: a
// band over the bottom of the screen for a few seconds.
class ProgressStoreNotice : public ComponentOf<ProgressStoreNotice> {
public:
    static constexpr std::string_view ComponentName = "ProgressStoreNotice";
    static constexpr float ShownSeconds = 4;

    Ref<Element> Band{this, "Band"};
    Ref<Element> BandText{this, "BandText"};  // a label

    void Update() override;

private:
    float left_ = 0;
};

struct ProgressPart {
    Element& sheet;
    ProgressUI& ui;
};
// The progress screen over `root` (hidden) and the store's notice band; built above the scene's
// own parts.
ProgressPart BuildProgressScreen(Element& root);

}  // namespace quillora
