#pragma once

#include <map>
#include <optional>
#include <string_view>

#include "platform/core/component.hpp"
#include "platform/core/link.hpp"

namespace quillora {

class LessonUI;

// The learner's progress through a lesson in this session: the last score of every sentence
// practised, shown as a small coloured mark on its row, and "3/12 已練習" in the title area.
class LessonProgress : public ComponentOf<LessonProgress> {
public:
    static constexpr std::string_view ComponentName = "LessonProgress";

    Ref<LessonUI> MyUI{this, "MyUI"};
    Ref<Element> ProgressText{this, "ProgressText"};  // a label

    // A scored attempt at the row with index `rowIndex`.
    void Record(int rowIndex, float score);
    std::optional<float> LastScore(int rowIndex) const;
    int Practised() const { return static_cast<int>(scores_.size()); }

    void Update() override;

private:
    void Refresh();
    std::map<int, float> scores_;
    std::size_t shownRows_ = 0;
    int shownPractised_ = -1;
};

// On the row template: the row's score mark (a pill with the number, coloured by its level),
// hidden until the row has a score.
class LessonRowMark : public ComponentOf<LessonRowMark> {
public:
    static constexpr std::string_view ComponentName = "LessonRowMark";

    Ref<Element> Mark{this, "Mark"};          // carries the pill picture
    Ref<Element> MarkText{this, "MarkText"};  // its label

    void Show(float score);
};

}  // namespace quillora
