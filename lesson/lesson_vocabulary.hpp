#pragma once

#include <string>
#include <vector>

#include "lesson/vocabulary_index.hpp"
#include "platform/core/component.hpp"
#include "platform/core/link.hpp"

namespace quillora {

class ClipPlayer;
class Engine;
struct LessonCore;
struct LessonData;
struct LessonDetail;

// The lesson's vocabulary card, opened by the third round opener under the title bar (shown when
// the module has words or phrases) or by a tap on an underlined word in a row. Two tabs: 單字, each
// word with its pronunciation, part of speech, translation and examples (each with its
// translation), and 片語, each phrase with its explanation; every one that has audio has a play
// control. The entries are made the first time their tab is shown. While a practice mask is up
// (a recording, a follow-read run) the card closes and the opener hides, so no word is heard in
// a recording.
class VocabularyCard : public ComponentOf<VocabularyCard> {
public:
    static constexpr std::string_view ComponentName = "VocabularyCard";
    using Kind = VocabularyEntry::Kind;

    Ref<Element> Opener{this, "Opener"};
    Ref<Element> Card{this, "Card"};
    Ref<Element> WordsTab{this, "WordsTab"};      // a text button
    Ref<Element> PhrasesTab{this, "PhrasesTab"};  // a text button
    Ref<Element> List{this, "List"};              // the entries, stacked, in a scrolling window
    Ref<Element> Empty{this, "Empty"};            // a label: the tab has nothing
    Ref<Element> Status{this, "Status"};          // a label: a clip downloading, or not to be had
    Ref<ClipPlayer> Player{this, "Player"};
    RefList<Element> BusyMasks{this, "BusyMasks"};
    // The card was opened (the media cards over the list close).
    Signal<> Opened{this, "Opened"};

    // The lesson's module has arrived (the scene connects it); the records stay the loader's.
    void SetLesson(const LessonDetail& module);
    void Open();
    void Close();
    void ShowWords() { ShowTab(Kind::Word); }
    void ShowPhrases() { ShowTab(Kind::Phrase); }
    // Opens the card on that entry: its tab, scrolled to it, the entry marked.
    void OpenEntry(VocabularyEntry entry);
    // A play control's tap (the control).
    void Play(Element* control);
    void Update() override;

    Kind Tab() const { return tab_; }
    // The entries of a tab, as made (none before the tab was first shown).
    const RefList<Element>& Entries(Kind kind) const { return kind == Kind::Word ? words_ : phrases_; }

    // How many words and phrases there are to show (an entry without its text is not one).
    std::size_t Count(Kind kind) const;

private:
    void ShowTab(Kind kind);
    void Make(Kind kind);
    void MakeWord(std::size_t index);
    void MakePhrase(std::size_t index);
    Element& PlayControl(Element& line, const std::string& address);
    void Mark(Element* entry);

    const LessonData* data_ = nullptr;
    Kind tab_ = Kind::Word;
    bool madeWords_ = false;
    bool madePhrases_ = false;
    RefList<Element> words_{this, "Words"};
    RefList<Element> phrases_{this, "Phrases"};
    // Each entry's index in its list, parallel to words_ and phrases_.
    std::vector<std::size_t> wordIndex_;
    std::vector<std::size_t> phraseIndex_;
    RefList<Element> controls_{this, "Controls"};
    std::vector<std::string> addresses_;
    OptionalRef<Element> marked_{this, "Marked"};
};

// The opener (beside the media openers, under the title bar) and the card over the sentence
// list, with its clip player. What the scene connects (SetLesson, OpenEntry, Opened, Close,
// BusyMasks) is on `card`.
struct LessonVocabularyPart {
    VocabularyCard& card;
};
LessonVocabularyPart BuildLessonVocabulary(Engine& engine, Element& root);

}  // namespace quillora
