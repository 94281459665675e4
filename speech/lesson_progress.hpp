#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/core/component.hpp"
#include "platform/core/link.hpp"
#include "progress/progress_store.hpp"

namespace quillora {

class LessonUI;
class RowHistoryCard;
struct LessonDetail;
struct LessonSentences;

// The learner's progress through a lesson: the last score of every sentence practised, kept on
// the device, shown as a small coloured mark on its row and counted as "3/12 已練習" in the
// title area. When the lesson arrives its rows take their marks from the store (a row is the
// same sentence when its number and its text are); each take scored since marks its row at once
// and is handed to the store.
class LessonProgress : public ComponentOf<LessonProgress> {
public:
    static constexpr std::string_view ComponentName = "LessonProgress";

    Ref<LessonUI> MyUI{this, "MyUI"};
    Ref<Element> ProgressText{this, "ProgressText"};  // a label

    // The lesson's module has arrived and its rows are built: their marks from the store.
    void ModuleLoaded(const LessonDetail& module);
    // A scored take of the row with index `rowIndex`: marks the row and keeps the take.
    void Record(int rowIndex, const TakeRecord& take);
    std::optional<float> LastScore(int rowIndex) const;
    int Practised() const { return static_cast<int>(scores_.size()); }
    // A row's sentence as the store knows it.
    SentenceKey KeyOf(const LessonSentences& row) const;
    // The progress screen chose a sentence: a row of this lesson is scrolled into view with its
    // history open (now, or once the lesson has arrived); the sentence of the day is on the
    // daily screen, which is opened.
    void OpenFromProgress(SentenceKey sentence);

    void Update() override;

private:
    void Refresh();
    // Every row's mark as the store has it (and none where it has none).
    void MarkFromStore();
    void OpenWaitingRow();
    std::map<int, float> scores_;
    std::size_t shownRows_ = 0;
    int shownPractised_ = -1;
    std::uint64_t seenClears_ = 0;
    bool loaded_ = false;
};

// On the row template: the row's score mark (a pill with the number, coloured by its level),
// hidden until the row has a score; tapped, it opens the row's history card.
class LessonRowMark : public ComponentOf<LessonRowMark> {
public:
    static constexpr std::string_view ComponentName = "LessonRowMark";

    Ref<Element> Mark{this, "Mark"};          // carries the pill picture
    Ref<Element> MarkText{this, "MarkText"};  // its label
    Ref<LessonProgress> Progress{this, "Progress"};
    Ref<RowHistoryCard> History{this, "History"};

    void Show(float score);
    void Clear();
    // The mark's tap: the last takes of this row's sentence.
    void OpenHistory();
};

}  // namespace quillora
