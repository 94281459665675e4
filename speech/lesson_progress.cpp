/*
 * Keeps the last score per row index in a map and mirrors it in the row marks and the practised
 * count. The map is rebuilt from the store when the lesson arrives and again when the store has
 * been cleared; in between, each scored take updates its own entry. A sentence chosen on the
 * progress screen is opened from here too, but only after the rows are loaded.
 */
#include "speech/lesson_progress.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "lesson/lesson_ctrl.hpp"
#include "lesson/lesson_root.hpp"
#include "lesson/lesson_sentence_btn.hpp"
#include "lesson/lesson_ui.hpp"
#include "platform/core/element.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/widgets.hpp"
#include "progress/progress_keeper.hpp"
#include "progress/progress_ui.hpp"
#include "speech/kept_take.hpp"
#include "speech/row_history_card.hpp"
#include "ui/score_level.hpp"

namespace quillora {

void LessonProgress::ModuleLoaded(const LessonDetail&) {
    loaded_ = true;
    MarkFromStore();
    // A row the progress screen of the daily screen chose, waiting for the lesson to arrive.
    OpenWaitingRow();
}

void LessonProgress::OpenFromProgress(SentenceKey sentence) {
    if (sentence.Daily()) return TheEngine().LoadScene("EveryDaySpeak");
    // Before the lesson has arrived nothing is done here; ModuleLoaded opens the waiting row once
    // the marks are set.
    if (loaded_) OpenWaitingRow();
}

void LessonProgress::OpenWaitingRow() {
    const std::optional<SentenceKey> jump = TakeProgressJump(TheEngine(), TakeKind::Single);
    LessonCtrl& ctrl = *MyUI->MyRoot->MyCtrl;
    if (!jump || jump->lessonId != ctrl.LessonId()) return;
    const auto& rows = MyUI->LessonSentenceList;
    // Sums the heights of the rows before the match: after rows of 40 and 60 units the third
    // starts at 40 + 2 + 60 + 2 = 104.
    float above = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto* row = rows[i].GetComponent<LessonSentenceBtn>();
        const bool same = row != nullptr && row->MyData != nullptr && row->MyData->no == jump->no &&
                          row->MyData->text.value_or("") == jump->text;
        if (!same) {
            // Rows are stacked with a 2-unit separator between them.
            above += rows[i].Height() + 2;
            continue;
        }
        // The scroll stops where the list's end meets the bottom of the view, and stays at 0 when
        // the whole list fits.
        const float most = std::max(0.0f, MyUI->LessonSentenceListObj->Height() - LessonCtrl::VisibleHeight);
        ctrl.AddRollScript({0, std::min(above, most)});
        if (auto* mark = rows[i].GetComponent<LessonRowMark>()) mark->OpenHistory();
        return;
    }
    // The row is no longer in the lesson (its text changed): the lesson shows as it is.
    TheEngine().Log().Write("progress", "the chosen sentence is no longer in the lesson");
}

SentenceKey LessonProgress::KeyOf(const LessonSentences& row) const {
    return LessonRowKey(*MyUI->MyRoot->MyCtrl, row);
}

void LessonProgress::MarkFromStore() {
    ProgressKeeper& keeper = ProgressKeeper::Of(TheEngine());
    // Noted here so that Update does not read the store again on every call after a clear.
    seenClears_ = keeper.Clears();
    scores_.clear();
    // Looked up by number and text: a row whose text changed since is another sentence.
    std::map<std::pair<std::int32_t, std::string>, float> stored;
    const std::string& lesson = MyUI->MyRoot->MyCtrl->LessonId();
    if (!lesson.empty()) {
        // The number is copied and the text moved into the key; emplace keeps the first score if a
        // key comes twice.
        for (auto& row : keeper.Store().LastScores(lesson))
            stored.emplace(std::pair{row.no, std::move(row.text)}, row.score);
    }
    const auto& rows = MyUI->LessonSentenceList;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto* mark = rows[i].GetComponent<LessonRowMark>();
        const auto* row = rows[i].GetComponent<LessonSentenceBtn>();
        if (mark == nullptr) continue;
        const auto it = (row != nullptr && row->MyData != nullptr)
                            ? stored.find({row->MyData->no, row->MyData->text.value_or("")})
                            : stored.end();
        // A mark may still show a score from before the store was cleared, so a row without a
        // match is cleared explicitly.
        if (it == stored.end()) {
            mark->Clear();
            continue;
        }
        scores_[static_cast<int>(i)] = it->second;
        mark->Show(it->second);
    }
    Refresh();
}

void LessonProgress::Record(int rowIndex, const TakeRecord& take) {
    // A score that is NaN or infinite is neither stored nor shown, and the row keeps its earlier
    // mark.
    if (!std::isfinite(take.score)) return;
    ProgressKeeper::Of(TheEngine()).Keep(take);
    // Checked after the take is kept: a take whose row is not in the list is still stored, just
    // not marked.
    if (rowIndex < 0 || static_cast<std::size_t>(rowIndex) >= MyUI->LessonSentenceList.size()) return;
    // Overwrites the row's earlier score, so three takes of one row count as one practised
    // sentence.
    scores_[rowIndex] = take.score;
    if (auto* mark =
            MyUI->LessonSentenceList[static_cast<std::size_t>(rowIndex)].GetComponent<LessonRowMark>())
        mark->Show(take.score);
    Refresh();
}

std::optional<float> LessonProgress::LastScore(int rowIndex) const {
    const auto it = scores_.find(rowIndex);
    return it != scores_.end() ? std::optional<float>(it->second) : std::nullopt;
}

// Only a change of the row count or of the practised count touches the label; the store is read
// again only after it was cleared.
void LessonProgress::Update() {
    if (MyUI->LessonSentenceList.size() != shownRows_) Refresh();
    // Waits for the first load, as the lesson and its rows are needed to match the stored scores.
    if (loaded_ && ProgressKeeper::Of(TheEngine()).Clears() != seenClears_) MarkFromStore();
}

void LessonProgress::Refresh() {
    const std::size_t rows = MyUI->LessonSentenceList.size();
    // The practised count shown starts at -1, which no map size equals, so the first call always
    // sets the label.
    if (rows == shownRows_ && Practised() == shownPractised_) return;
    shownRows_ = rows;
    shownPractised_ = Practised();
    ProgressText->SetShown(rows > 0);
    if (Label* label = ProgressText->GetLabel())
        label->text = std::to_string(Practised()) + "/" + std::to_string(rows) + " 已練習";
}

void LessonRowMark::Show(float score) {
    Mark->Show();
    if (Image* pill = Mark->GetImage()) pill->color = ScoreColor(score);
    if (Label* label = MarkText->GetLabel()) label->text = ScoreNumberText(score);
}

void LessonRowMark::Clear() {
    // Called for each unscored row on a rebuild, so a mark already hidden is left alone.
    if (Mark->Shown()) Mark->Hide();
}

void LessonRowMark::OpenHistory() {
    const auto* row = Owner().GetComponent<LessonSentenceBtn>();
    if (row == nullptr || row->MyData == nullptr) return;
    History->ShowFor(Progress->KeyOf(*row->MyData));
}

}  // namespace quillora
