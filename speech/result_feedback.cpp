/*
 * Shows what became of a take in one of three ways: pending, a notice, or a score with its words
 * and advice. Each way first hides what the others may have left on screen. For a score, the words
 * are matched to the sentence and kept with it and the audio, because a later tap on a word opens
 * the card from these kept values. LayoutWords places the words in centred lines, using labels
 * that are kept from one result to the next.
 */
#include "speech/result_feedback.hpp"

#include <algorithm>

#include "platform/core/engine.hpp"

namespace quillora {

namespace {
// These helpers accept null, so a panel may leave out parts such as the advice or the pending
// sign.
void SetText(Element* element, std::string text) {
    if (element == nullptr) return;
    if (Label* label = element->GetLabel()) label->text = std::move(text);
}
void SetShown(Element* element, bool shown) {
    if (element != nullptr) element->SetShown(shown);
}
}  // namespace

void ResultFeedback::ShowScoreParts(bool shown) {
    SetShown(ScoreNumber, shown);
    SetShown(WordsRoot, shown);
    SetShown(Advice, shown);
}

void ResultFeedback::HideNotices() {
    for (Element* notice : Notices) notice->Hide();
    SetShown(Pending, false);
}

void ResultFeedback::ShowPending() {
    Clear();
    SetShown(Pending, true);
}

void ResultFeedback::Clear() {
    ShowScoreParts(false);
    HideNotices();
}

void ResultFeedback::ShowNotice(PracticeNotice notice) {
    ShowScoreParts(false);
    HideNotices();
    // The notice's enum value is the index into Notices, so the list must be filled in the enum's
    // order.
    Element* element = Notices.At(static_cast<std::size_t>(notice));
    SetText(element, NoticeText(notice));
    SetShown(element, true);
}

void ResultFeedback::ShowScore(const VoiceResult& result, std::string_view sentence, bool withWords,
                               TakeAudio audio) {
    // With nothing heard there is no score to show; the old words are dropped and the notice takes
    // over.
    if (HeardNothing(result)) {
        words_.clear();
        ShowNotice(PracticeNotice::NoSpeech);
        return;
    }
    HideNotices();
    words_ = MatchWordScores(sentence, result.WordScores, result.WordDetails);
    sentence_ = std::string(sentence);
    audio_ = std::move(audio);
    SetText(ScoreNumber, ScoreNumberText(result.Score));
    if (ScoreNumber != nullptr) {
        if (Label* label = ScoreNumber->GetLabel()) label->color = LevelColor(LevelOfScore(result.Score));
    }
    SetText(Advice, AdviceFor(result.Score, words_));
    ShowScoreParts(true);
    // Without words the number goes too and just the advice stays, still drawn from the matched
    // words.
    if (!withWords) {
        SetShown(ScoreNumber, false);
        SetShown(WordsRoot, false);
        return;
    }
    LayoutWords();
}

void ResultFeedback::OpenWord(Element* label) {
    if (Card == nullptr) return;
    // Label i shows word i, so the tapped label's position picks the word. Labels may outnumber
    // the words after a shorter sentence, hence both bounds.
    for (std::size_t i = 0; i < wordLabels_.size() && i < words_.size(); ++i) {
        if (&wordLabels_[i] == label) return Card->Open(sentence_, words_, audio_, i);
    }
}

// The words side by side, wrapped to the root's width, each line centred.
void ResultFeedback::LayoutWords() {
    if (WordsRoot == nullptr) return;
    // Labels are added when a sentence needs more than any before it; surplus ones are hidden
    // further down, not removed.
    while (wordLabels_.size() < words_.size()) {
        Element& word = WordsRoot->AddChild("ResultWord#" + std::to_string(wordLabels_.size()));
        word.SetAnchors({0, 1}, {0, 1});
        word.SetPivot({0, 1});
        Label& label = word.AddLabel("", WordFontSize, PlainWordColor);
        label.wrap = false;
        label.bold = true;
        wordLabels_.Add(word);
    }
    TextMeasurer& measure = TheEngine().Text();
    const float available = std::max(1.0f, WordsRoot->Width());
    const float lineHeight = WordFontSize * 1.4f;
    const float gap = WordFontSize * 0.35f;

    struct Placed {
        Element* element;
        float width;
        int line;
    };
    std::vector<Placed> placed;
    std::vector<float> lineWidths{0};
    for (std::size_t i = 0; i < words_.size(); ++i) {
        Element* element = &wordLabels_[i];
        Label& label = *element->GetLabel();
        label.text = words_[i].text;
        label.fontSize = WordFontSize;
        label.color = words_[i].score ? LevelColor(LevelOfScore(*words_[i].score)) : PlainWordColor;
        // A coloured word opens its card; a plain one has nothing more to tell.
        if (Card != nullptr && words_[i].score) {
            element->OnTap(*this, &ResultFeedback::OpenWord, element, "OpenWord");
        } else {
            // A reused label may still carry the tap of a scored word from an earlier result.
            element->ClearTap();
        }
        element->Show();
        const float width = measure.LineWidth(label);
        const float line = lineWidths.back();
        // A word wraps when it no longer fits with its gap. In 300 units with a gap of 10, widths
        // 120 and 100 make a line of 230, and a 90 would reach 330, so it starts the next. An
        // empty line takes any word, however wide.
        if (line > 0 && line + gap + width > available) lineWidths.push_back(0);
        lineWidths.back() += (lineWidths.back() > 0 ? gap : 0) + width;
        placed.push_back({element, width, static_cast<int>(lineWidths.size()) - 1});
    }
    for (std::size_t i = words_.size(); i < wordLabels_.size(); ++i) wordLabels_[i].Hide();

    std::vector<float> x(lineWidths.size());
    for (std::size_t l = 0; l < lineWidths.size(); ++l)
        x[l] = std::max(0.0f, (available - lineWidths[l]) / 2);
    // Each line has its own running x: the 230 line starts at 35 and its second word at 165. Lines
    // go down from the top-left anchor, so y is negative. The 2 extra units widen the element but
    // not the step to the next word.
    for (const Placed& p : placed) {
        float& at = x[static_cast<std::size_t>(p.line)];
        p.element->SetSizeDelta({p.width + 2, lineHeight});
        p.element->SetAnchoredPosition({at, -static_cast<float>(p.line) * lineHeight});
        at += p.width + gap;
    }
}

}  // namespace quillora
