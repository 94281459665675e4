#include "daily/every_day_sentences_page.hpp"

#include "platform/core/element.hpp"
#include "platform/core/utf8.hpp"

namespace quillora {

void EveryDaySentencesPage::Remap(const CloneMap& map) {
    MyText = map(MyText);
    EveryDaySentencesRoot = map(EveryDaySentencesRoot);
    Mybtn = map(Mybtn);
}

void EveryDaySentencesPage::Start() { isEn = true; }

std::string EveryDaySentencesPage::ChineseRuns(std::string_view textCht) {
    std::string out;
    out.reserve(textCht.size() + textCht.size() / 15 + 1);
    std::size_t units = 0;  // UTF-16 units in the run so far
    for (std::size_t i = 0; i < textCht.size();) {
        std::size_t length = Utf8SequenceLength(static_cast<unsigned char>(textCht[i]));
        // A broken sequence counts byte by byte, as the renderer draws it.
        for (std::size_t k = 1; k < length; ++k) {
            if (i + k >= textCht.size() || (static_cast<unsigned char>(textCht[i + k]) >> 6) != 0x2) {
                length = 1;
                break;
            }
        }
        // Four UTF-8 bytes are one character outside the basic plane: two UTF-16 units.
        const std::size_t width = length == 4 ? 2 : 1;
        if (units + width > ChineseRun) {
            out += ' ';
            units = 0;
        }
        out.append(textCht.substr(i, length));
        units += width;
        i += length;
        if (units == ChineseRun) {
            out += ' ';
            units = 0;
        }
    }
    return out;
}

void EveryDaySentencesPage::SetText(const std::string& text) {
    if (MyText == nullptr) return;
    if (Label* label = MyText->GetLabel()) label->text = text;
}

void EveryDaySentencesPage::SetButton(const std::string& picture) {
    if (Mybtn == nullptr) return;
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
    if (EveryDaySentencesRoot == nullptr || Mybtn == nullptr) return;
    if (EveryDaySentencesRoot->AnchoredPosition().y == RestY) {
        // An empty page (a day with fewer sentences) offers no translation.
        Mybtn->SetShown(MyData.has_value());
    } else if (Mybtn->Shown()) {
        Mybtn->Hide();
        if (!isEn) EntoCht();
    }
}

}  // namespace quillora
