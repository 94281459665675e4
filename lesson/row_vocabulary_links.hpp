#pragma once

#include <vector>

#include "lesson/vocabulary_index.hpp"
#include "platform/core/component.hpp"
#include "platform/core/link.hpp"

namespace quillora {

class LessonUI;

// The words and phrases of the lesson's vocabulary in one row's sentence: each underlined, and a
// tap on one tells the builder which entry it is (LessonUI::VocabularyChosen). The marks are
// children of the sentence's element, placed over the lines the sentence is drawn on once it
// has been laid out, and again whenever its width or text changes.
class RowVocabularyLinks : public ComponentOf<RowVocabularyLinks> {
public:
    static constexpr std::string_view ComponentName = "RowVocabularyLinks";

    Ref<Element> Sentence{this, "Sentence"};
    Ref<LessonUI> MyUI{this, "MyUI"};
    // In the sentence's text, in order and not overlapping.
    std::vector<VocabularyMatch> Matches;

    void LateUpdate() override;
    // The tap on a mark (its element).
    void Open(Element* mark);
    // The row is the current one (its text white on the highlight) or not.
    void SetCurrent(bool current);

    // The marks as placed, and the match each one is of (a match over two lines has two).
    const RefList<Element>& Marks() const { return marks_; }

private:
    void Place();
    RefList<Element> marks_{this, "Marks"};
    std::vector<std::size_t> markMatch_;
    float placedWidth_ = -1;
    std::string placedText_;
    bool current_ = false;
};

}  // namespace quillora
