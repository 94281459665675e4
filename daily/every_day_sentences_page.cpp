#include "daily/every_day_sentences_page.hpp"

#include "platform/core/element.hpp"
#include "platform/text/utf8.hpp"

namespace quillora {

void EveryDaySentencesPage::Start() { isEn = true; }

std::string EveryDaySentencesPage::ChineseRuns(std::string_view textCht) {
    std::string out;
    out.reserve(textCht.size() + textCht.size() / 15 + 1);
    std::size_t units = 0;  // UTF-16 units in the run so far
    for (std::size_t at = 0; at < textCht.size();) {
        const std::size_t begin = at;
        // A character outside the basic plane takes two UTF-16 units; a broken byte counts as
        // one and is kept as it came.
        const std::size_t width = NextCodePoint(textCht, at) > 0xFFFF ? 2 : 1;
        // With 14 units in the run, a two-unit character would make 16, so the blank goes in first
        // and the character opens the next run with 2 units.
        if (units + width > ChineseRun) {
            out += ' ';
            units = 0;
        }
        out.append(textCht.substr(begin, at - begin));
        units += width;
        // A full run gets its blank at once, so a text of exactly 30 units ends with a blank.
        if (units == ChineseRun) {
            out += ' ';
            units = 0;
        }
    }
    return out;
}

void EveryDaySentencesPage::SetText(const std::string& text) {
    if (Label* label = MyText->GetLabel()) label->text = text;
}

void EveryDaySentencesPage::SetButton(const std::string& picture) {
    if (Image* image = Mybtn->GetImage()) image->picture = picture;
}

void EveryDaySentencesPage::SetMysentence(const SpeakSentence* NowData) {
    if (NowData != nullptr) {
        MyData = *NowData;
    } else {
        MyData.reset();
    }
    SetText(MyData ? MyData->TextEn.value_or("") : "");
    isEn = true;
    SetButton(ChtBtn);
}

void EveryDaySentencesPage::EntoCht() {
    if (!MyData) return;
    if (!isEn) {
        SetText(MyData->TextEn.value_or(""));
        SetButton(ChtBtn);
        isEn = true;
        return;
    }
    SetText(ChineseRuns(MyData->TextCht.value_or("")));
    SetButton(EnBtn);
    isEn = false;
}

void EveryDaySentencesPage::Update() {
    if (EveryDaySentencesRoot->AnchoredPosition().y == RestY) {
        // An empty page (a day with fewer sentences) offers no translation.
        Mybtn->SetShown(MyData.has_value());
    } else if (Mybtn->Shown()) {
        Mybtn->Hide();
        if (!isEn) EntoCht();
    }
}

}  // namespace quillora
