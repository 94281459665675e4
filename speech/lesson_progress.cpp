#include "speech/lesson_progress.hpp"

#include <cmath>
#include <string>

#include "lesson/lesson_ui.hpp"
#include "platform/core/element.hpp"
#include "platform/core/widgets.hpp"
#include "speech/score_feedback.hpp"

namespace quillora {

void LessonProgress::Record(int rowIndex, float score) {
    if (rowIndex < 0 || static_cast<std::size_t>(rowIndex) >= MyUI->LessonSentenceList.size()) return;
    if (!std::isfinite(score)) return;
    scores_[rowIndex] = score;
    if (auto* mark =
            MyUI->LessonSentenceList[static_cast<std::size_t>(rowIndex)].GetComponent<LessonRowMark>())
        mark->Show(score);
    Refresh();
}

std::optional<float> LessonProgress::LastScore(int rowIndex) const {
    const auto it = scores_.find(rowIndex);
    return it != scores_.end() ? std::optional<float>(it->second) : std::nullopt;
}

// Only a change of the row count or of the practised count touches the label.
void LessonProgress::Update() {
    if (MyUI->LessonSentenceList.size() != shownRows_) Refresh();
}

void LessonProgress::Refresh() {
    const std::size_t rows = MyUI->LessonSentenceList.size();
    if (rows == shownRows_ && Practised() == shownPractised_) return;
    shownRows_ = rows;
    shownPractised_ = Practised();
    ProgressText->SetShown(rows > 0);
    if (Label* label = ProgressText->GetLabel())
        label->text = std::to_string(Practised()) + "/" + std::to_string(rows) + " 已練習";
}

void LessonRowMark::Show(float score) {
    Mark->Show();
    if (Image* pill = Mark->GetImage()) pill->color = LevelColor(LevelOfScore(score));
    if (Label* label = MarkText->GetLabel()) label->text = ScoreNumberText(score);
}

}  // namespace quillora
