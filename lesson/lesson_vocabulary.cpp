/*
 * Builds the card of a lesson's words and phrases and runs it. BuildLessonVocabulary makes the
 * elements and links them to the VocabularyCard component, and SetLesson gives that component its
 * data. Opening the card leads through ShowTab to Make, which creates a tab's entries the first
 * time it is shown. Entries and play controls are found again through lists filled in step: entry
 * with record index, control with audio address. Update watches the busy masks each frame, closes
 * the card under them and reports the player's state.
 */
#include "lesson/lesson_vocabulary.hpp"

#include "lesson/lesson_records.hpp"
#include "lesson/lesson_screen.hpp"
#include "lesson/lesson_texts.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/scroll_view.hpp"
#include "playback/clip_player.hpp"
#include "playback/lesson_media_areas.hpp"
#include "playback/player_controls.hpp"
#include "ui/controls.hpp"
#include "ui/kit.hpp"
#include "ui/scroll_indicator.hpp"
#include "ui/style.hpp"

namespace quillora {

namespace {

constexpr float TabsTop = LessonCardHeadHeight + 4;
constexpr float TabsHeight = 68;
// Measured from the card's top: head height + 4 + 68 + 8, so the window starts 80 below the head.
constexpr float WindowTop = TabsTop + TabsHeight + 8;
// An entry's room at the right for its play controls, which hang off its lines' right ends.
constexpr float PlayRoom = 96;
constexpr float EntryPadding = 20;

// Count, MakeWord and MakePhrase share this test for names, so the numbers that decide on the
// opener and the first tab match the entries that get made.
bool HasText(const std::optional<std::string>& text) { return text && !text->empty(); }
bool HasAudio(const std::optional<std::string>& address) { return address && !address->empty(); }

// A line of an entry: as tall as its text.
Element& EntryLine(Element& parent, std::string name, std::string text, float fontSize, Color color,
                   bool bold = false) {
    Element& line = parent.AddChild(std::move(name));
    Label& label = line.AddLabel(std::move(text), fontSize, color);
    label.autoHeight = true;
    label.bold = bold;
    return line;
}

// The fill set here is the colour Mark puts back, so the two must stay the same. The right padding
// comes to 20 + 96 = 116, which keeps the text clear of the play controls.
Element& EntryOf(Element& list, std::string name) {
    Element& entry = list.AddChild(std::move(name));
    entry.AddImage("", style::Background).cornerRadius = 18;
    VerticalStack& stack = entry.AddVerticalStack();
    stack.paddingTop = EntryPadding;
    stack.paddingBottom = EntryPadding;
    stack.paddingLeft = EntryPadding + 4;
    stack.paddingRight = EntryPadding + PlayRoom;
    stack.spacing = 6;
    return entry;
}

// Relies on the tab's first child carrying its caption.
void ShowTabLook(Element& tab, bool chosen) {
    if (Image* fill = tab.GetImage()) fill->color = chosen ? style::BrandDeep : style::TabIdle;
    if (Label* caption = tab.Child(0).GetLabel()) caption->color = chosen ? style::White : style::BrandDeep;
}

}  // namespace

// Records without a name are left out, as they get no entry; without a lesson the count is 0.
std::size_t VocabularyCard::Count(Kind kind) const {
    if (data_ == nullptr) return 0;
    std::size_t n = 0;
    if (kind == Kind::Word && data_->vocabularies) {
        for (const auto& v : *data_->vocabularies) n += HasText(v.name) ? 1 : 0;
    } else if (kind == Kind::Phrase && data_->highlights) {
        for (const auto& h : *data_->highlights) n += HasText(h.name) ? 1 : 0;
    }
    return n;
}

// Keeps a pointer into `module` rather than a copy, so the module must stay alive and in place for
// as long as the card uses it.
void VocabularyCard::SetLesson(const LessonDetail& module) {
    data_ = module.data ? &*module.data : nullptr;
    Opener->SetShown(Count(Kind::Word) + Count(Kind::Phrase) > 0);
}

// Does nothing without a lesson or while a busy mask is shown. On a card already open it neither
// emits Opened nor changes the tab.
void VocabularyCard::Open() {
    if (data_ == nullptr) return;
    for (const Element* mask : BusyMasks) {
        if (mask->Shown()) return;
    }
    const bool wasShown = Card->Shown();
    Card->Show();
    if (!wasShown) {
        Opened.Emit();
        // The tab with something in it; words first.
        ShowTab(Count(Kind::Word) > 0 || Count(Kind::Phrase) == 0 ? Kind::Word : Kind::Phrase);
    }
}

// Returns early on a hidden card, so Update can call it on every busy frame without stopping the
// player each time.
void VocabularyCard::Close() {
    if (!Card->Shown()) return;
    Card->Hide();
    Player->Stop();
    Mark(nullptr);
}

void VocabularyCard::ShowTab(Kind kind) {
    // Set before Make, because new entries compare their kind with tab_ to decide whether they
    // show.
    tab_ = kind;
    Make(kind);
    ShowTabLook(*WordsTab, kind == Kind::Word);
    ShowTabLook(*PhrasesTab, kind == Kind::Phrase);
    for (Element* e : words_) e->SetShown(kind == Kind::Word);
    for (Element* e : phrases_) e->SetShown(kind == Kind::Phrase);
    const bool none = Entries(kind).size() == 0;
    Empty->SetShown(none);
    ShowLabelText(*Empty, kind == Kind::Word ? "這一課沒有單字" : "這一課沒有片語");
    // Each change of tab starts at the top of the list; OpenEntry sets its own position after
    // this.
    List->SetAnchoredPosition({0, 0});
}

// Opens the card at one record's entry and highlights it. A record that has no entry leaves the
// card open at the top of the tab.
void VocabularyCard::OpenEntry(VocabularyEntry entry) {
    Open();
    // Open may have refused because of a mask or a missing lesson.
    if (!Card->Shown()) return;
    ShowTab(entry.kind);
    const auto& indices = entry.kind == Kind::Word ? wordIndex_ : phraseIndex_;
    const RefList<Element>& entries = Entries(entry.kind);
    for (std::size_t i = 0; i < indices.size() && i < entries.size(); ++i) {
        // Positions and record indices differ once an unnamed record is skipped: with record 1
        // unnamed, the indices are {0, 2}, and record 2 is found at i = 1.
        if (indices[i] != entry.index) continue;
        // Its top at the window's top: the entries above it and the list's own spacing.
        float y = 0;
        if (const VerticalStack* stack = static_cast<const Element&>(*List).GetVerticalStack()) {
            y = stack->paddingTop;
            // With the list's top padding of 4 and spacing of 12, entries of 100 and 150 above the
            // wanted one give 4 + 112 + 162 = 278.
            for (std::size_t k = 0; k < i; ++k) y += entries[k].Height() + stack->spacing;
        }
        // The furthest the list can scroll before its end leaves the window's bottom. A list 600
        // high in a window of 500 stops at 100, so a y of 278 becomes 100; a list shorter than the
        // window stays at 0.
        const float lowest = std::max(0.0f, List->Height() - List->Parent()->Height());
        List->SetAnchoredPosition({0, std::min(y, lowest)});
        Mark(&entries[i]);
        return;
    }
}

// Keeps at most one entry highlighted: the previous one gets its ordinary fill back first. Null
// just clears the mark.
void VocabularyCard::Mark(Element* entry) {
    if (marked_ != nullptr) {
        if (Image* fill = marked_->GetImage()) fill->color = style::Background;
    }
    marked_ = entry;
    if (entry != nullptr) {
        if (Image* fill = entry->GetImage()) fill->color = style::EntryOpened;
    }
}

// The made flags ensure that a tab's entries are created once, however often it is shown. A call
// without a lesson leaves them unset, so the entries can still be made later.
void VocabularyCard::Make(Kind kind) {
    if (data_ == nullptr) return;
    if (kind == Kind::Word && !madeWords_) {
        madeWords_ = true;
        if (data_->vocabularies) {
            for (std::size_t i = 0; i < data_->vocabularies->size(); ++i) MakeWord(i);
        }
    } else if (kind == Kind::Phrase && !madePhrases_) {
        madePhrases_ = true;
        if (data_->highlights) {
            for (std::size_t i = 0; i < data_->highlights->size(); ++i) MakePhrase(i);
        }
    }
}

// `index` is the record's place in the lesson, while the element is numbered by the entries made
// so far, so unnamed records leave no gap in the element names.
void VocabularyCard::MakeWord(std::size_t index) {
    const Lessonvocabularies& word = (*data_->vocabularies)[index];
    if (!HasText(word.name)) return;
    Element& entry = EntryOf(*List, "VocabularyWord#" + std::to_string(words_.size()));
    Element& head = EntryLine(entry, "Word", *word.name, style::BodyFont, style::Ink, true);
    if (HasAudio(word.audio)) PlayControl(head, *word.audio);
    // Pronunciation and part of speech share one line, three spaces apart when both are there;
    // with neither, the line is left out.
    std::string note = word.pronouncing.value_or("");
    if (HasText(word.partOfSpeech)) note += (note.empty() ? "" : "   ") + *word.partOfSpeech;
    if (!note.empty()) EntryLine(entry, "Note", note, style::CaptionFont, style::InkSoft);
    if (const auto meaning = ChineseOf(word.name_i18N))
        EntryLine(entry, "Meaning", *meaning, style::SmallFont, style::BrandDeep, true);
    if (word.examples) {
        // Counts the examples shown, so the blocks are numbered without gaps when one has no text.
        int shown = 0;
        for (const LessonVocabulariesExamples& example : *word.examples) {
            if (!HasText(example.text)) continue;
            Element& block = entry.AddChild("Example#" + std::to_string(shown++));
            VerticalStack& stack = block.AddVerticalStack();
            stack.paddingTop = 10;
            stack.spacing = 2;
            Element& text = EntryLine(block, "Text", *example.text, style::SmallFont, style::Ink);
            if (HasAudio(example.audio)) PlayControl(text, *example.audio);
            if (const auto meaning = ChineseOf(example.text_i18N))
                EntryLine(block, "Meaning", *meaning, style::CaptionFont, style::InkSoft);
        }
    }
    // Both lists must grow together: OpenEntry takes the position found in wordIndex_ as the
    // position in words_.
    words_.Add(entry);
    wordIndex_.push_back(index);
    entry.SetShown(tab_ == Kind::Word);
}

void VocabularyCard::MakePhrase(std::size_t index) {
    const Lessonhighlights& phrase = (*data_->highlights)[index];
    if (!HasText(phrase.name)) return;
    Element& entry = EntryOf(*List, "VocabularyPhrase#" + std::to_string(phrases_.size()));
    Element& head = EntryLine(entry, "Phrase", *phrase.name, style::BodyFont, style::Ink, true);
    if (HasAudio(phrase.audio)) PlayControl(head, *phrase.audio);
    // A phrase takes its meaning from content_i18N, where a word takes it from name_i18N.
    if (const auto meaning = ChineseOf(phrase.content_i18N))
        EntryLine(entry, "Meaning", *meaning, style::SmallFont, style::Ink);
    phrases_.Add(entry);
    phraseIndex_.push_back(index);
    entry.SetShown(tab_ == Kind::Phrase);
}

// Appends to controls_ and addresses_ together, since Play matches them by position. Words,
// examples and phrases all share these two lists.
Element& VocabularyCard::PlayControl(Element& line, const std::string& address) {
    // In the entry's room at the right, level with the line's first row of text.
    Element& control = ui::PictureButton(line, "PlayBtn", style::picture::Play, {1, 1}, {72, 72},
                                         {PlayRoom - 4, 16}, style::White);
    control.OnTap(*this, &VocabularyCard::Play, &control, "PlayVocabulary");
    controls_.Add(control);
    addresses_.push_back(address);
    return control;
}

// Finds the control by identity and plays the address at the same position; a control not in the
// list plays nothing.
void VocabularyCard::Play(Element* control) {
    for (std::size_t i = 0; i < controls_.size() && i < addresses_.size(); ++i) {
        if (&controls_[i] == control) return Player->Play(addresses_[i]);
    }
}

// Runs while the card is closed as well, so the opener goes away under a busy mask and returns
// afterwards. The card itself stays closed until it is opened again.
void VocabularyCard::Update() {
    bool busy = false;
    for (const Element* mask : BusyMasks) busy = busy || mask->Shown();
    if (busy) Close();
    const bool opener = !busy && data_ != nullptr && Count(Kind::Word) + Count(Kind::Phrase) > 0;
    if (Opener->Shown() != opener) Opener->SetShown(opener);
    if (!Card->Shown()) return;
    const ClipPlayer::State state = Player->Now();
    const char* status = state == ClipPlayer::State::Loading  ? "音檔下載中…"
                         : state == ClipPlayer::State::Failed ? "這段音檔無法播放"
                                                              : "";
    // Clears the text in every state but loading and failed, so an old message does not linger.
    ShowLabelText(*Status, status);
}

// Makes the card, its tabs, the scrolling list and the opener, and links them to the component.
// BusyMasks is not filled here; while that list is empty, nothing counts as busy.
LessonVocabularyPart BuildLessonVocabulary(Engine& engine, Element& root) {
    using namespace lesson_screen;
    // On an element of its own: it watches the masks while the card is closed too.
    auto& vocabulary = kit::Place(root, "LessonVocabulary", {0, 0}, {0, 0}).AddComponent<VocabularyCard>();
    Element& card = LessonCard(root, "LessonVocabularyArea", ListTop, ListHeight);
    card.AddSoundSource();
    auto& player = card.AddComponent<ClipPlayer>();
    Element& close = LessonCardHead(card, style::picture::Book, "單字與片語", "LessonVocabularyCloseBtn");
    close.OnTap(vocabulary, &VocabularyCard::Close, "CloseVocabulary");
    close.BindKey(Key::Escape);
    const float cardWidth = engine.LayoutWidth() - 32;
    Element& status = kit::Place(card, "LessonVocabularyStatus", {1, 1}, {260, 52}, {-96, -12});
    kit::Text(status, "", style::CaptionFont, style::InkSoft, TextAlign::Right);

    // The tabs, side by side under the head.
    const float tabWidth = (cardWidth - 48) / 2;
    const ui::ButtonLook tabLook{style::TabIdle, style::BrandDeep, style::PillCorner, style::SmallFont};
    Element& words = ui::TextButton(card, "VocabularyWordsTab", "單字", tabLook);
    Element& phrases = ui::TextButton(card, "VocabularyPhrasesTab", "片語", tabLook);
    for (auto [tab, x] : {std::pair{&words, 16.0f}, std::pair{&phrases, 32 + tabWidth}}) {
        tab->SetAnchors({0, 1}, {0, 1});
        tab->SetPivot({0, 1});
        tab->SetSizeDelta({tabWidth, TabsHeight});
        tab->SetAnchoredPosition({x, -TabsTop});
    }
    words.OnTap(vocabulary, &VocabularyCard::ShowWords, "ShowWords");
    phrases.OnTap(vocabulary, &VocabularyCard::ShowPhrases, "ShowPhrases");

    // The entries, in a window of their own that scrolls.
    Element& window = kit::TopBand(card, "VocabularyWindow", WindowTop, ListHeight - WindowTop - 8);
    window.SetSizeDelta({-24, ListHeight - WindowTop - 8});
    window.SetClipsChildren(true);
    // Starts with no height of its own; the entries are stacked in it, and the window clips
    // whatever reaches past its edges.
    Element& list = kit::TopBand(window, "VocabularyList", 0, 0);
    VerticalStack& stack = list.AddVerticalStack();
    stack.paddingTop = 4;
    stack.paddingBottom = 12;
    stack.spacing = 12;
    window.AddComponent<ScrollView>().Content = list;
    Element& indicator = kit::Place(window, "VocabularyScroll", {1, 1}, {6, 48}, {-2, -8});
    indicator.AddImage("", style::Brand).cornerRadius = 3;
    auto& follow = indicator.AddComponent<ScrollIndicator>();
    follow.Content = list;
    follow.Window = window;
    Element& empty = kit::Place(card, "VocabularyEmpty", {0.5f, 0.5f}, {cardWidth - 64, 80}, {0, -60});
    kit::Text(empty, "", style::SmallFont, style::InkSoft, TextAlign::Center);
    empty.Hide();

    // The opener, third beside the media openers.
    Element& opener = ui::DiscButton(root, "LessonVocabularyOpenBtn", style::picture::Book, {0, 1},
                                     {LessonOpenersLeft + 2 * LessonOpenerWidth, -TitleBarHeight},
                                     {.touch = {LessonOpenerWidth, KindTitleHeight}});
    opener.OnTap(vocabulary, &VocabularyCard::Open, "OpenVocabulary");
    opener.Hide();

    // The component's methods use these links without checking them, so they must be set before
    // any of those methods runs.
    vocabulary.Opener = opener;
    vocabulary.Card = card;
    vocabulary.WordsTab = words;
    vocabulary.PhrasesTab = phrases;
    vocabulary.List = list;
    vocabulary.Empty = empty;
    vocabulary.Status = status;
    vocabulary.Player = player;
    // Starting hidden makes the first Open count as an opening, which emits Opened and builds the
    // first tab.
    card.Hide();
    return {vocabulary};
}

}  // namespace quillora
