/*
 * Lays tappable underlines over the vocabulary matches in a row's sentence. LateUpdate watches the
 * sentence's width and text and calls Place when either differs from the last placement. Place
 * asks the text measurer for the boxes of each match, fits a reused pool of marks to them and
 * records which match each mark stands for, which Open reads to turn a tapped mark into its entry.
 */
#include "lesson/row_vocabulary_links.hpp"

#include "lesson/lesson_ui.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/text_measure.hpp"
#include "ui/kit.hpp"
#include "ui/style.hpp"

namespace quillora {

namespace {
constexpr float UnderlineThickness = 3;
}  // namespace

void RowVocabularyLinks::LateUpdate() {
    const Label* label = static_cast<const Element&>(*Sentence).GetLabel();
    if (label == nullptr) return;
    const float width = Sentence->Width();
    // A width of zero or less means there is no layout to measure against yet. placedWidth_ starts
    // at -1, so the first positive width always places.
    if (width <= 0 || (width == placedWidth_ && label->text == placedText_)) return;
    Place();
}

void RowVocabularyLinks::Place() {
    const Label& label = *static_cast<const Element&>(*Sentence).GetLabel();
    placedWidth_ = Sentence->Width();
    placedText_ = label.text;
    std::vector<Rect> boxes;
    std::vector<std::size_t> of;
    for (std::size_t m = 0; m < Matches.size(); ++m) {
        // Match ends are byte offsets into the text; one past the present text's end cannot be
        // measured.
        if (Matches[m].end > label.text.size()) continue;
        for (const Rect& box :
             TheEngine().Text().SpanBoxes(label, placedWidth_, Matches[m].begin, Matches[m].end)) {
            boxes.push_back(box);
            of.push_back(m);
        }
    }
    // Marks are added but not removed: going from five boxes to three leaves two hidden for a
    // later placement.
    while (marks_.size() < boxes.size()) {
        Element& mark = Sentence->AddChild("VocabularyMark#" + std::to_string(marks_.size()));
        mark.SetAnchors({0, 1}, {0, 1});
        mark.SetPivot({0, 1});
        kit::BottomBand(mark, "Underline", 4, UnderlineThickness)
            .AddImage("", current_ ? style::VocabularyUnderlineOnCurrent : style::VocabularyUnderline)
            .cornerRadius = UnderlineThickness / 2;
        mark.OnTap(*this, &RowVocabularyLinks::Open, &mark, "OpenVocabulary");
        marks_.Add(mark);
    }
    for (std::size_t i = 0; i < marks_.size(); ++i) {
        Element& mark = marks_[i];
        mark.SetShown(i < boxes.size());
        if (i >= boxes.size()) continue;
        mark.SetSizeDelta({boxes[i].w, boxes[i].h});
        // The mark hangs from the sentence's top left corner, so a box's distance down becomes a
        // negative y.
        mark.SetAnchoredPosition({boxes[i].x, -boxes[i].y});
    }
    markMatch_ = std::move(of);
}

void RowVocabularyLinks::Open(Element* mark) {
    // Marks beyond markMatch_ are the hidden spares, which have no match.
    for (std::size_t i = 0; i < marks_.size() && i < markMatch_.size(); ++i) {
        if (&marks_[i] == mark) return MyUI->VocabularyChosen.Emit(Matches[markMatch_[i]].entry);
    }
}

void RowVocabularyLinks::SetCurrent(bool current) {
    current_ = current;
    for (Element* mark : marks_) {
        // Child 0 is the underline band made in Place. Marks made later take their colour from
        // current_.
        if (Image* line = mark->Child(0).GetImage())
            line->color = current ? style::VocabularyUnderlineOnCurrent : style::VocabularyUnderline;
    }
}

}  // namespace quillora
