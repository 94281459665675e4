/*
 * Runs the card that shows one scored word of a sentence, with its sounds, a tip and playback of
 * the learner's and the model's audio. Open takes a take's words and audio, and ShowWord fills the
 * elements for the word at at_, which LastWord and NextWord move. AlignModel fetches the model's
 * audio if need be, has it scored like a take and stores clip, state and word times in models_
 * under ModelKey. PlayModel reads that entry and waits while it is still being worked on.
 * BuildWordCard must have wired the elements before Open runs.
 */
#include "speech/word_card.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "arbiter/sound_play_mgn.hpp"
#include "platform/audio/audio_clip.hpp"
#include "platform/audio/mp3_decoder.hpp"
#include "platform/audio/resample.hpp"
#include "platform/audio/sound_source.hpp"
#include "platform/core/engine.hpp"
#include "platform/http/http.hpp"
#include "platform/text/sentence_pieces.hpp"
#include "platform/text/utf8.hpp"
#include "speech/kestrow.hpp"
#include "speech/score_take.hpp"
#include "speech/sound_table.hpp"
#include "ui/controls.hpp"
#include "ui/kit.hpp"
#include "ui/style.hpp"

namespace quillora {

namespace {

// A model sentence is seconds long; anything far longer is no sentence's audio.
constexpr double LongestModelSeconds = 120;
// The ends of a cut word fade in and out over this long, so that it starts and stops without a click.
constexpr double FadeSeconds = 0.01;

// The part of `from` the word covers, with a margin each side, faded in and out.
std::shared_ptr<AudioClip> WordClip(const AudioClip& from, const WordSounds& word) {
    const double rate = from.Frequency();
    // At 8000 frames a second a word from 0.29 to 0.70 s covers frames 2320 to 5600 before the
    // margins. With them `first` can fall below 0 and `last` past the clip's end; both go to Cut
    // unclamped.
    const long long first = std::llround((word.start - WordCard::WordMarginSeconds) * rate);
    const long long last = std::llround((word.end + WordCard::WordMarginSeconds) * rate);
    std::shared_ptr<AudioClip> clip = from.Cut(from.Name() + " word", first, last - first);
    if (!clip || clip->Samples() == 0) return clip;
    const std::span<const float> cut = clip->Data();
    std::vector<float> values(cut.begin(), cut.end());
    const auto channels = static_cast<std::size_t>(clip->Channels());
    const std::size_t frames = values.size() / channels;
    // 0.01 s at 8000 Hz is 80 frames. Half the clip is the upper limit, so the two fades cannot
    // overlap: a clip of 100 frames fades over 50.
    const std::size_t fade = std::min(frames / 2, static_cast<std::size_t>(FadeSeconds * rate));
    for (std::size_t f = 0; f < fade; ++f) {
        const float gain = static_cast<float>(f) / static_cast<float>(fade);
        for (std::size_t c = 0; c < channels; ++c) {
            values[f * channels + c] *= gain;
            values[(frames - 1 - f) * channels + c] *= gain;
        }
    }
    clip->SetData(values, 0);
    return clip;
}

// The model as the scorer hears the learner: one channel at the capture rate.
std::shared_ptr<AudioClip> AsScorerInput(const AudioClip& model) {
    std::vector<float> values(static_cast<std::size_t>(model.Samples()) *
                              static_cast<std::size_t>(model.Channels()));
    if (!values.empty()) model.GetData(values, 0);
    // Mixed down first, so that Resample gets a single channel: 2 s of stereo at 44,100 Hz are
    // 176,400 values, then 88,200.
    const std::vector<float> mono = MixToMono(values, model.Channels());
    const std::vector<float> resampled = Resample(mono, model.Frequency(), WordCard::ScorerRate);
    auto clip =
        AudioClip::Create("ModelForScoring", static_cast<int>(resampled.size()), 1, WordCard::ScorerRate);
    if (clip && !resampled.empty()) clip->SetData(resampled, 0);
    return clip;
}

// "0.29-0.70 s": where a word lies, for the log.
std::string Span(const WordSounds& word) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f-%.2f s", word.start, word.end);
    return text;
}

// The word as the card's heading shows it: without the sentence's punctuation at its ends
// ("Callum," is Callum, "so." so); apostrophes, currency and percent signs stay.
std::string HeadingOf(std::string_view word) {
    // `first` starts at the end and `last` at 0, so a word of nothing but separators leaves them
    // crossed and comes back whole. "Callum," gives first 0 and last 6; a separator between other
    // characters stays.
    std::size_t first = word.size();
    std::size_t last = 0;
    for (std::size_t at = 0; at < word.size();) {
        const std::size_t start = at;
        if (ClassifyTextChar(NextCodePoint(word, at)) == TextCharKind::Separator) continue;
        first = std::min(first, start);
        last = at;
    }
    return first < last ? std::string(word.substr(first, last - first)) : std::string(word);
}

bool AnyDetail(const std::vector<ScoredWord>& words) {
    return std::any_of(words.begin(), words.end(), [](const ScoredWord& w) { return w.sounds.has_value(); });
}

Color ScoreColour(float score) { return LevelColor(LevelOfScore(score)); }

}  // namespace

const SoundScore* WordCard::Weakest(const WordSounds& word) {
    // Of equal scores the earliest sound wins. The pointer leads into word.sounds and lasts as
    // long as that list is left unchanged.
    const auto lowest =
        std::min_element(word.sounds.begin(), word.sounds.end(),
                         [](const SoundScore& a, const SoundScore& b) { return a.score < b.score; });
    return lowest != word.sounds.end() ? &*lowest : nullptr;
}

void WordCard::Start() { source_ = Owner().Sound(); }

bool WordCard::IsOpen() const { return Layer->Shown(); }

const ScoredWord* WordCard::Current() const { return at_ < words_.size() ? &words_[at_] : nullptr; }

// Names the entry of models_ that belongs to the current sentence and model. A clip's address can
// serve as a key because the entry shares the clip, so no other clip can get that address while
// the entry lives.
std::string WordCard::ModelKey() const {
    // A lesson row's clip stands for its sentence as long as the row holds it (a new download is
    // a new clip); the day's sentence is known by its address.
    if (audio_.model.clip)
        return sentence_ + "\n" + std::to_string(reinterpret_cast<std::uintptr_t>(audio_.model.clip.get()));
    return sentence_ + "\n" + audio_.model.url;
}

// None covers both a model not yet asked for and one whose fetch failed, since AlignModel erases
// the entry then.
WordCard::ModelState WordCard::Model() const {
    const auto it = models_.find(ModelKey());
    return it != models_.end() ? it->second.state : ModelState::None;
}

void WordCard::Open(std::string sentence, std::vector<ScoredWord> words, TakeAudio audio, std::size_t word) {
    // A word without a score has no card: the call changes nothing, and a card already open stays
    // as it is.
    if (word >= words.size() || !words[word].score) return;
    StopPlaying();
    sentence_ = std::move(sentence);
    words_ = std::move(words);
    audio_ = std::move(audio);
    at_ = word;
    // The model is fetched and aligned once, when a card first needs it. Without the scorer's
    // detail on the take, its words cannot be matched to the model's anyway: the whole sentence
    // plays, and no alignment is asked for.
    const bool align = AnyDetail(words_);
    if (audio_.model.Any()) {
        const std::string key = ModelKey();
        auto it = models_.find(key);
        const bool fresh = it == models_.end();
        if (fresh)
            it = models_.emplace(key, ModelWords{ModelState::Fetching, audio_.model.clip, {}, false}).first;
        // An entry made for a take without detail rests at Unaligned with alignAsked false; a
        // later take with detail starts the task once more, now with alignment. alignAsked is set
        // before the task starts, so an alignment that failed is not asked for again on each
        // opening.
        if (fresh || (align && !it->second.alignAsked && it->second.state == ModelState::Unaligned)) {
            it->second.alignAsked = align;
            StartTask(AlignModel(key, sentence_, audio_.model, align));
        }
    }
    Layer->Show();
    ShowWord();
}

void WordCard::Close() {
    // 0 means no playback is waiting. A running AlignModel is not cancelled, so its result is
    // there for the next opening.
    CancelTask(std::exchange(play_, 0));
    StopPlaying();
    Layer->Hide();
}

void WordCard::LastWord() {
    // The test lowers i before the body runs, so the search goes from at_ - 1 down to 0 without
    // wrapping below it. From word 3 with word 2 unscored it lands on 1; with no scored word
    // before, card and playback stay as they are.
    for (std::size_t i = at_; i-- > 0;) {
        if (!words_[i].score) continue;
        at_ = i;
        StopPlaying();
        return ShowWord();
    }
}

void WordCard::NextWord() {
    for (std::size_t i = at_ + 1; i < words_.size(); ++i) {
        if (!words_[i].score) continue;
        at_ = i;
        StopPlaying();
        return ShowWord();
    }
}

void WordCard::ShowWord() {
    const ScoredWord* word = Current();
    if (word == nullptr) return;
    if (Label* label = WordText->GetLabel()) {
        label->text = HeadingOf(word->text);
        label->color = word->score ? ScoreColour(*word->score) : PlainWordColor;
    }
    const bool detailed = word->sounds && !word->sounds->sounds.empty();
    SoundsRoot->SetShown(detailed);
    TipGround->SetShown(detailed);
    if (detailed) {
        LayoutSounds(*word->sounds);
        const SoundTable& table = SoundTable::App();
        const SoundScore* weakest = Weakest(*word->sounds);
        std::string tip = "每個音都唸得很好！";
        // The lowest sound stands for the whole word: if even that one is Good, the praise stays.
        if (weakest != nullptr && LevelOfScore(weakest->score) != WordLevel::Good) {
            const SoundTable::Sound* sound = table.Find(weakest->phone);
            // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on a literal
            // added in front of a temporary string.
            tip = "[";
            tip += table.SymbolFor(weakest->phone);
            tip += "] ";
            tip += sound != nullptr && !sound->tip.empty() ? sound->tip
                                                           : std::string("先聽示範，再跟著唸這個音");
        }
        if (Label* label = WordTipText->GetLabel()) label->text = tip;
    }
    // The same conditions PlayOwn checks, so the button is hidden where a tap would do nothing.
    OwnBtn->SetShown(detailed && word->sounds->Heard() && audio_.take != nullptr);
    ModelBtn->SetShown(audio_.model.Any());
    bool earlier = false;
    bool later = false;
    // Looks at scored words alone, as LastWord and NextWord do, so an arrow shows only where its
    // search would find a word.
    for (std::size_t i = 0; i < words_.size(); ++i) {
        if (!words_[i].score) continue;
        earlier = earlier || i < at_;
        later = later || i > at_;
    }
    LastWordBtn->SetShown(earlier);
    NextWordBtn->SetShown(later);
}

// The sounds side by side between brackets, centred, smaller when a long word would not fit.
void WordCard::LayoutSounds(const WordSounds& sounds) {
    const SoundTable& table = SoundTable::App();
    struct Piece {
        std::string text;
        Color colour;
    };
    std::vector<Piece> pieces{{"[", style::InkSoft}};
    for (const SoundScore& sound : sounds.sounds)
        pieces.push_back({table.SymbolFor(sound.phone), ScoreColour(sound.score)});
    pieces.push_back({"]", style::InkSoft});
    // Labels are kept and reused from word to word: the pool grows to the longest word shown, and
    // the spare ones are hidden at the end.
    while (soundLabels_.size() < pieces.size()) {
        Element& e = SoundsRoot->AddChild("WordCardSound#" + std::to_string(soundLabels_.size()));
        e.SetAnchors({0, 0.5f}, {0, 0.5f});
        e.SetPivot({0, 0.5f});
        Label& label = e.AddLabel("", SoundFontSize, style::Ink);
        label.wrap = false;
        label.bold = true;
        label.align = TextAlign::Center;
        soundLabels_.Add(e);
    }
    TextMeasurer& measure = TheEngine().Text();
    // Held to at least 1 so that a root without width still gives a positive size; total is then
    // above 0 wherever it divides.
    const float available = std::max(1.0f, SoundsRoot->Width());
    const float gap = SoundFontSize * 0.12f;
    // Also writes text and font size into the labels, so the last call must be the one with the
    // font finally used.
    auto widths = [&](float font) {
        std::vector<float> w;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            Label& label = *soundLabels_[i].GetLabel();
            label.text = pieces[i].text;
            label.fontSize = font;
            w.push_back(measure.LineWidth(label));
        }
        return w;
    };
    float font = SoundFontSize;
    std::vector<float> w = widths(font);
    float total = gap * static_cast<float>(pieces.size() - 1);
    for (float x : w) total += x;
    if (total > available) {
        // Scaled by the share that fits, but not below 20: a row of 740 in 592 takes 0.8 of the
        // font size. The gaps keep their width, so the total is summed again.
        font = std::max(20.0f, font * available / total);
        w = widths(font);
        total = gap * static_cast<float>(pieces.size() - 1);
        for (float x : w) total += x;
    }
    // A row of 400 in 592 starts at 96; one still too wide starts at the left edge.
    float x = std::max(0.0f, (available - total) / 2);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        Element& e = soundLabels_[i];
        e.GetLabel()->color = pieces[i].colour;
        e.SetSizeDelta({w[i] + 2, font * 1.4f});
        e.SetAnchoredPosition({x, 0});
        e.Show();
        x += w[i] + gap;
    }
    for (std::size_t i = pieces.size(); i < soundLabels_.size(); ++i) soundLabels_[i].Hide();
}

void WordCard::PlayOwn() {
    const ScoredWord* word = Current();
    if (word == nullptr || !word->sounds || !word->sounds->Heard() || !audio_.take) return;
    // A model still waited for would otherwise start over the learner's word.
    CancelTask(std::exchange(play_, 0));
    TheEngine().Log().Write("word card", "own \"" + word->text + "\" " + Span(*word->sounds));
    Play(WordClip(*audio_.take, *word->sounds));
}

void WordCard::PlayModel() {
    if (!audio_.model.Any()) return;
    CancelTask(std::exchange(play_, 0));
    const auto it = models_.find(ModelKey());
    if (it == models_.end()) {
        // The download failed before: the next card tries again.
        return;
    }
    if (it->second.state == ModelState::Fetching || it->second.state == ModelState::Aligning) {
        // Kept in play_ so that Close, PlayOwn or another tap on the model can cancel the wait.
        play_ = StartTask(PlayModelWhenAligned(ModelKey()));
        return;
    }
    PlayModelNow(it->second);
}

Task<> WordCard::PlayModelWhenAligned(std::string key) {
    // Looks the key up anew on each check, because AlignModel may erase the entry during the wait;
    // a missing entry also ends it, and then nothing plays.
    Completion settled{[this, key] {
        const auto it = models_.find(key);
        return it == models_.end() ||
               (it->second.state != ModelState::Fetching && it->second.state != ModelState::Aligning);
    }};
    co_await settled;
    play_ = 0;  // this task ends by itself
    if (const auto it = models_.find(key); it != models_.end()) PlayModelNow(it->second);
}

void WordCard::PlayModelNow(const ModelWords& model) {
    if (!model.clip) return;
    // model.words runs parallel to the take's words, so at_ serves both. It is read when playback
    // starts: if the learner moved on during the wait, the word now on the card is played.
    const bool aligned = model.state == ModelState::Aligned && at_ < model.words.size() && model.words[at_] &&
                         model.words[at_]->Heard();
    // Without the model's own times for the word, the learner hears the whole sentence.
    const std::string word = at_ < words_.size() ? words_[at_].text : std::string();
    TheEngine().Log().Write(
        "word card", "model \"" + word + "\" " + (aligned ? Span(*model.words[at_]) : "whole sentence"));
    Play(aligned ? WordClip(*model.clip, *model.words[at_]) : model.clip);
}

// The parameters are copies because the coroutine goes on after Open has returned. It leaves the
// entry Aligned, Unaligned or erased, the outcomes PlayModelWhenAligned waits for.
Task<> WordCard::AlignModel(std::string key, std::string sentence, ModelAudio model, bool align) {
    Engine& engine = TheEngine();
    std::shared_ptr<AudioClip> clip = model.clip;
    if (!clip) {
        const HttpResponse reply = co_await engine.Http().Get(model.url, {}, RequestDeadlines::SentenceAudio);
        std::string error = reply.error;
        // The decoder reports into the same string as the request, so one log line serves both
        // failures.
        if (!reply.Failed())
            clip = DecodeMp3(reply.body, "ModelSentence", &error, Mp3Limits{LongestModelSeconds, nullptr});
        if (!clip) {
            engine.Log().Write("word card: the model audio could not be had", error);
            models_.erase(key);
            co_return;
        }
    }
    ModelWords& entry = models_[key];
    entry.clip = clip;
    if (!align) {
        entry.state = ModelState::Unaligned;
        co_return;
    }
    // Set before the co_await, so that a tap during scoring waits for the word times instead of
    // playing the whole sentence.
    entry.state = ModelState::Aligning;
    const std::shared_ptr<AudioClip> input = AsScorerInput(*clip);
    TakeScore aligned;
    if (input) aligned = co_await ScoreRecording(engine, Kestrow::FileBytes(*input), sentence);
    // The map's entries stay where they are while others are added.
    ModelWords& done = models_[key];
    // The model's words are the take's only where the reply fits the sentence as the take's does.
    if (aligned.Scored()) {
        for (ScoredWord& w :
             MatchWordScores(sentence, aligned.result->WordScores, aligned.result->WordDetails))
            done.words.push_back(std::move(w.sounds));
    }
    // One word with times is enough; for the others PlayModelNow falls back to the whole sentence.
    if (std::any_of(done.words.begin(), done.words.end(), [](const auto& w) { return w.has_value(); })) {
        done.state = ModelState::Aligned;
    } else {
        done.words.clear();
        engine.Log().Write("word card: the model could not be aligned; its whole sentence plays");
        done.state = ModelState::Unaligned;
    }
}

void WordCard::Play(std::shared_ptr<AudioClip> clip) {
    if (!clip || !source_) return;
    source_->SetClip(std::move(clip));
    SoundPlayMgn::nowSource = source_;
    source_->Play();
}

void WordCard::StopPlaying() {
    if (source_ && source_->IsPlaying()) source_->Stop();
}

WordCard& BuildWordCard(Element& root) {
    // The component and its sound source sit beside the layer, not inside it, so hiding the layer
    // on Close does not hide them. The source is added first because Start looks it up on this
    // element.
    Element& holder = kit::Place(root, "WordCardCtrl", {0, 0}, {0, 0});
    holder.AddSoundSource();
    auto& card = holder.AddComponent<WordCard>();

    // Over the whole screen: the shade takes every tap beside the card and closes it.
    Element& layer = kit::Fill(root, "WordCard");
    Element& shade = kit::Fill(layer, "WordCardShade");
    shade.AddImage("", style::OverlayShade);
    shade.OnTap(card, &WordCard::Close, "Close");

    // At most 640 wide, with 24 free on each side of a narrower screen: a layout of 400 gives 352.
    const float width = std::min(640.0f, root.TheEngine().LayoutWidth() - 48);
    Element& box = kit::Place(layer, "WordCardBox", {0.5f, 0.5f}, {width, 560});
    box.AddImage("", style::Surface).cornerRadius = 28;
    // Makes the box take taps itself, so that one inside the card does not reach the shade and
    // close it.
    box.SetRaycastTarget(true);

    ui::DiscLook closeLook;
    closeLook.disc = 56;
    closeLook.icon = 36;
    Element& close = ui::DiscButton(box, "WordCardCloseBtn", "close", {1, 1}, {-8, -8}, closeLook);
    close.OnTap(card, &WordCard::Close, "Close");
    close.BindKey(Key::Escape);

    // The word, with the neighbouring words' arrows beside it.
    Element& word = kit::TopBand(box, "WordCardWord", 70, 84);
    word.SetSizeDelta({-2 * (style::TouchTarget + 24), 84});
    Label& wordText = kit::Text(word, "", 60, style::Ink, TextAlign::Center);
    wordText.bold = true;
    wordText.wrap = false;
    wordText.shrinkToFit = 0.5f;
    Element& last = ui::PictureButton(box, "WordCardLastBtn", style::picture::Back, {0, 1},
                                      {style::TouchTarget, style::TouchTarget}, {16, -68}, style::BrandDeep);
    last.OnTap(card, &WordCard::LastWord, "LastWord");
    last.BindKey(Key::Left);
    Element& next = ui::PictureButton(box, "WordCardNextBtn", style::picture::Next, {1, 1},
                                      {style::TouchTarget, style::TouchTarget}, {-16, -68}, style::BrandDeep);
    next.OnTap(card, &WordCard::NextWord, "NextWord");
    next.BindKey(Key::Right);

    // Its sounds in KK symbols, then the tip for the weakest on a soft ground.
    Element& sounds = kit::TopBand(box, "WordCardSounds", 164, 80);
    sounds.SetSizeDelta({-48, 80});
    Element& tipGround = kit::TopBand(box, "WordTipGround", 262, 150);
    tipGround.SetSizeDelta({-48, 150});
    tipGround.AddImage("", style::Background).cornerRadius = 20;
    Element& tip = kit::Fill(tipGround, "WordTipText");
    tip.SetSizeDelta({-32, -20});
    Label& tipText = kit::Text(tip, "", style::SmallFont, style::Ink, TextAlign::Center);
    tipText.lineSpacing = 1.3f;

    // Hear the learner's word and the model's, side by side.
    ui::ButtonLook plain;
    plain.fill = style::Background;
    plain.text = style::BrandDeep;
    plain.cornerRadius = style::PillCorner;
    Element& own = ui::TextButton(box, "WordCardOwnBtn", "聽我的", plain);
    own.SetAnchors({0.5f, 0}, {0.5f, 0});
    own.SetPivot({0.5f, 0});
    own.SetSizeDelta({240, style::TouchTarget});
    // Buttons 240 wide with centres 134 left and right of the middle leave 28 between them.
    own.SetAnchoredPosition({-134, 36});
    own.OnTap(card, &WordCard::PlayOwn, "PlayOwn");
    ui::ButtonLook filled;
    filled.cornerRadius = style::PillCorner;
    Element& model = ui::TextButton(box, "WordCardModelBtn", "聽示範", filled);
    model.SetAnchors({0.5f, 0}, {0.5f, 0});
    model.SetPivot({0.5f, 0});
    model.SetSizeDelta({240, style::TouchTarget});
    model.SetAnchoredPosition({134, 36});
    model.OnTap(card, &WordCard::PlayModel, "PlayModel");

    card.Layer = layer;
    card.WordText = word;
    card.SoundsRoot = sounds;
    card.WordTipText = tip;
    card.TipGround = tipGround;
    card.OwnBtn = own;
    card.ModelBtn = model;
    card.LastWordBtn = last;
    card.NextWordBtn = next;
    // Hidden until Open shows it; IsOpen goes by this same state.
    layer.Hide();
    return card;
}

}  // namespace quillora
