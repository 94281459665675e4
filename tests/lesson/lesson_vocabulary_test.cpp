// The vocabulary card: its opener, its two tabs, each entry as the lesson gives it, hearing a
// word and its example, and opening an entry from a word underlined in a row.
#include "lesson/lesson_vocabulary.hpp"

#include <gtest/gtest.h>

#include "arbiter/sound_play_mgn.hpp"
#include "lesson/option_widgets.hpp"
#include "lesson/row_vocabulary_links.hpp"
#include "platform/audio/sound_source.hpp"
#include "playback/audio_root.hpp"
#include "playback/clip_player.hpp"
#include "tests/lesson/lesson_fixture.hpp"
#include "ui/style.hpp"

namespace quillora {
namespace {

using nlohmann::json;
using testing::LessonScene;
using Kind = VocabularyEntry::Kind;

// The nested braces matter: a list whose elements are all pairs starting with a string becomes a
// JSON object, and json::array keeps the outer level an array. The result is a list of one object
// with a language and a value.
json ZhTW(const std::string& value) { return json::array({{{"language", "zh-TW"}, {"value", value}}}); }

constexpr const char* StationAudio = "http://media.test/v/station.mp3";
constexpr const char* ExampleAudio = "http://media.test/v/station-1.mp3";
constexpr const char* ThanksAudio = "http://media.test/v/thanks.mp3";

// The sentences and entries are matched on purpose: "station" occurs in row 0, "Thank you" in row
// 2, and no entry occurs in row 1. Changing a sentence or a name here moves the underlined marks
// that the row tests look for.
json Module() {
    json module =
        LessonScene::ModuleReply("Text", {"Where is the station?", "Go straight on.", "Thank you!"});
    // Of these three entries two are shown, because the last has no name. The first keeps two of
    // its three examples, so its example elements end at Example#1.
    module["data"]["vocabularies"] = json::array(
        {{{"no", 1},
          {"name", "station"},
          {"name_i18N", ZhTW("車站")},
          {"pronouncing", "/ˈsteɪ.ʃən/"},
          {"partOfSpeech", "noun"},
          {"audio", StationAudio},
          {"examples", json::array({{{"text", "The station is near."},
                                     {"text_i18N", ZhTW("車站很近。")},
                                     {"audio", ExampleAudio}},
                                    {{"text", "Meet me at the station."}},  // no translation, no audio
                                    {{"text_i18N", ZhTW("沒有英文")}}})}},  // no text: left out
         {{"no", 2}, {"name", "left"}},                                     // no audio, no examples
         {{"no", 3}, {"name_i18N", ZhTW("無名")}}});                        // no word: left out
    // The second phrase has an explanation in English only and no audio, so it covers both a
    // missing meaning and a missing play control.
    module["data"]["highlights"] = json::array(
        {{{"no", 1}, {"name", "Thank you"}, {"content_i18N", ZhTW("謝謝")}, {"audio", ThanksAudio}},
         {{"no", 2},
          {"name", "excuse me"},
          {"content_i18N", json::array({{{"language", "en"}, {"value", "x"}}})}}});
    return module;
}

// Builds a lesson from the given module and gives short ways to reach its card. A test that needs
// other data must change the JSON before constructing this, as the module is loaded in the
// constructor.
struct VocabularyScene {
    explicit VocabularyScene(const json& module = Module()) {
        // The replies for the three clips are registered before the lesson opens, so a test can
        // tap a play control without preparing anything.
        for (const char* audio : {StationAudio, ExampleAudio, ThanksAudio}) s.http.ReplyBytes(audio, s.mp3);
        s.OpenAndLoadModule(module);
    }
    VocabularyCard& Card() { return *s.Find("LessonVocabulary").GetComponent<VocabularyCard>(); }
    bool Shown(const std::string& name) { return s.Find(name).ActiveInTree(); }
    // The index is not checked here. The phrase list is empty until its tab is first shown, so ask
    // for a phrase only after tapping that tab or a phrase's mark.
    Element& Entry(Kind kind, std::size_t i) { return Card().Entries(kind)[i]; }
    static std::string Text(Element& e) { return e.GetLabel() != nullptr ? e.GetLabel()->text : ""; }
    // A missing element gives "(none)" and an element without a label gives "", so a line that was
    // never made can be told from one that is blank.
    static std::string Line(Element& entry, const std::string& path) {
        Element* line = entry.FindPath(path);
        return line != nullptr ? Text(*line) : "(none)";
    }
    LessonScene s;
};

TEST(LessonVocabulary, TheOpenerShowsOnlyForALessonWithWordsOrPhrases) {
    VocabularyScene with;
    EXPECT_TRUE(with.Shown("LessonVocabularyOpenBtn"));
    json none = LessonScene::ModuleReply("Text", {"Hello."});
    // Both lists are present but hold nothing to show: one entry with an empty name, and an empty
    // array. The opener must go by usable entries, not by the presence of the lists or their raw
    // size.
    none["data"]["vocabularies"] = json::array({{{"no", 1}, {"name", ""}}});  // nothing with a word
    none["data"]["highlights"] = json::array();
    VocabularyScene without(none);
    EXPECT_FALSE(without.Shown("LessonVocabularyOpenBtn"));
    EXPECT_FALSE(without.Shown("LessonVocabularyArea"));
}

TEST(LessonVocabulary, EachWordShowsWhatTheLessonGivesOfIt) {
    VocabularyScene v;
    v.s.Tap("LessonVocabularyOpenBtn");
    v.s.Step();
    ASSERT_TRUE(v.Shown("LessonVocabularyArea"));
    EXPECT_EQ(v.Card().Tab(), Kind::Word);
    ASSERT_EQ(v.Card().Entries(Kind::Word).size(), 2u) << "the entry without a word is left out";
    EXPECT_EQ(v.Card().Entries(Kind::Phrase).size(), 0u) << "made when its tab is first shown";

    Element& station = v.Entry(Kind::Word, 0);
    EXPECT_TRUE(station.ActiveInTree());
    EXPECT_EQ(v.Line(station, "Word"), "station");
    // Pronunciation and part of speech share one line, joined by three spaces.
    EXPECT_EQ(v.Line(station, "Note"), "/ˈsteɪ.ʃən/   noun");
    EXPECT_EQ(v.Line(station, "Meaning"), "車站");
    EXPECT_EQ(v.Line(station, "Example#0/Text"), "The station is near.");
    EXPECT_EQ(v.Line(station, "Example#0/Meaning"), "車站很近。");
    EXPECT_EQ(v.Line(station, "Example#1/Text"), "Meet me at the station.");
    EXPECT_EQ(v.Line(station, "Example#1/Meaning"), "(none)");
    EXPECT_EQ(station.FindPath("Example#2"), nullptr) << "an example without its text";
    EXPECT_NE(station.FindPath("Word/PlayBtn"), nullptr);
    EXPECT_NE(station.FindPath("Example#0/Text/PlayBtn"), nullptr);
    EXPECT_EQ(station.FindPath("Example#1/Text/PlayBtn"), nullptr) << "no audio: no play control";

    // This entry has only a name, so the other elements must not exist at all; FindPath returning
    // null is stricter than finding them empty.
    Element& left = v.Entry(Kind::Word, 1);
    EXPECT_EQ(v.Line(left, "Word"), "left");
    EXPECT_EQ(left.FindPath("Word/PlayBtn"), nullptr);
    EXPECT_EQ(left.FindPath("Note"), nullptr);
    EXPECT_EQ(left.FindPath("Meaning"), nullptr);
    EXPECT_EQ(left.FindPath("Example#0"), nullptr);
}

TEST(LessonVocabulary, ThePhrasesTabShowsEachPhraseWithItsExplanation) {
    VocabularyScene v;
    v.s.Tap("LessonVocabularyOpenBtn");
    v.s.Tap("VocabularyPhrasesTab");
    v.s.Step();
    EXPECT_EQ(v.Card().Tab(), Kind::Phrase);
    ASSERT_EQ(v.Card().Entries(Kind::Phrase).size(), 2u);
    EXPECT_FALSE(v.Entry(Kind::Word, 0).ActiveInTree()) << "the words' tab is put away";
    Element& thanks = v.Entry(Kind::Phrase, 0);
    EXPECT_EQ(v.Line(thanks, "Phrase"), "Thank you");
    EXPECT_EQ(v.Line(thanks, "Meaning"), "謝謝");
    EXPECT_NE(thanks.FindPath("Phrase/PlayBtn"), nullptr);
    Element& excuse = v.Entry(Kind::Phrase, 1);
    // The entry itself stays in the list; only its meaning line is not made.
    EXPECT_EQ(v.Line(excuse, "Meaning"), "(none)") << "English only: no explanation to show";
    EXPECT_EQ(excuse.FindPath("Phrase/PlayBtn"), nullptr);
    EXPECT_EQ(v.s.Find("VocabularyPhrasesTab").GetImage()->color, style::BrandDeep);
    EXPECT_EQ(v.s.Find("VocabularyWordsTab").GetImage()->color, style::TabIdle);

    // There is no Step after this tap, so the switch back has to take effect within the tap
    // itself. The phrase entries still exist afterwards and are merely inactive.
    v.s.Tap("VocabularyWordsTab");
    EXPECT_TRUE(v.Entry(Kind::Word, 0).ActiveInTree());
    EXPECT_FALSE(v.Entry(Kind::Phrase, 0).ActiveInTree());
}

TEST(LessonVocabulary, AWordAndItsExampleAreHeardOnceDownloaded) {
    VocabularyScene v;
    v.s.Tap("LessonVocabularyOpenBtn");
    Element& station = v.Entry(Kind::Word, 0);
    v.s.Tap(*station.FindPath("Word/PlayBtn"));
    // The clip is fetched only after the tap, so a few frames are needed for it to arrive and be
    // decoded before it can sound.
    v.s.Step(3);
    const auto& source = v.s.Find("LessonVocabularyArea").Sound();
    ASSERT_TRUE(source);
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_EQ(SoundPlayMgn::nowSource.lock(), source) << "through the arbiter, like a row";
    EXPECT_EQ(VocabularyScene::Text(v.s.Find("LessonVocabularyStatus")), "");

    v.s.Tap(*station.FindPath("Example#0/Text/PlayBtn"));
    v.s.Step(3);
    EXPECT_TRUE(source->IsPlaying());
    // The word and its example share the area's one sound source, so IsPlaying alone can't tell
    // which is heard; the player's address does.
    EXPECT_EQ(v.s.Find("LessonVocabularyArea").GetComponent<ClipPlayer>()->Address(), ExampleAudio);
    // Heard again: no second download.
    v.s.Tap(*station.FindPath("Word/PlayBtn"));
    v.s.Step();
    EXPECT_TRUE(source->IsPlaying());
    // The word was tapped twice and its example once, yet each address is requested a single time.
    EXPECT_EQ(v.s.http.RequestsTo(StationAudio).size(), 1u);
    EXPECT_EQ(v.s.http.RequestsTo(ExampleAudio).size(), 1u);

    // Closed, it is silent.
    v.s.Tap("LessonVocabularyCloseBtn");
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_FALSE(v.Shown("LessonVocabularyArea"));
}

TEST(LessonVocabulary, AClipThatCannotBeHadSaysSo) {
    json module = Module();
    // Two kinds of failure are set up: a request that ends in an error, and one that succeeds but
    // brings 2000 bytes of 'x', which are no MP3. The first is on a word and the second on a
    // phrase, so both tabs are covered.
    module["data"]["vocabularies"][0]["audio"] = "http://media.test/v/gone.mp3";
    module["data"]["highlights"][0]["audio"] = "http://media.test/v/notmp3.mp3";
    VocabularyScene v(module);
    v.s.http.ReplyError("http://media.test/v/gone.mp3", "404");
    v.s.http.ReplyBytes("http://media.test/v/notmp3.mp3", std::vector<std::uint8_t>(2000, 'x'));
    v.s.Tap("LessonVocabularyOpenBtn");
    v.s.Tap(*v.Entry(Kind::Word, 0).FindPath("Word/PlayBtn"));
    v.s.Step(3);
    EXPECT_EQ(VocabularyScene::Text(v.s.Find("LessonVocabularyStatus")), "這段音檔無法播放");
    v.s.Tap("VocabularyPhrasesTab");
    v.s.Tap(*v.Entry(Kind::Phrase, 0).FindPath("Phrase/PlayBtn"));
    v.s.Step(5);
    EXPECT_EQ(VocabularyScene::Text(v.s.Find("LessonVocabularyStatus")), "這段音檔無法播放");
    EXPECT_FALSE(v.s.Find("LessonVocabularyArea").Sound()->IsPlaying());
}

TEST(LessonVocabulary, AnUnderlinedWordOfARowOpensItsEntry) {
    VocabularyScene v;
    // "Where is the station?" has the word; "Thank you!" the phrase.
    auto* links = v.s.Rows()[2]->GetComponent<RowVocabularyLinks>();
    ASSERT_NE(links, nullptr);
    ASSERT_EQ(links->Marks().size(), 1u);
    EXPECT_EQ(v.s.Rows()[1]->GetComponent<RowVocabularyLinks>(), nullptr) << "no entry in it";
    v.s.Tap(links->Marks()[0]);
    v.s.Step();
    ASSERT_TRUE(v.Shown("LessonVocabularyArea"));
    // The card opens on the words' tab by default, so the tap on the mark must also have switched
    // tabs to reach the phrase.
    EXPECT_EQ(v.Card().Tab(), Kind::Phrase);
    EXPECT_EQ(v.Entry(Kind::Phrase, 0).GetImage()->color, style::EntryOpened) << "the entry opened is marked";
    EXPECT_TRUE(v.Entry(Kind::Phrase, 0).ActiveInTree());
    // The mark lies on the row, and a tap that went through to it would have made that row the
    // current sentence.
    EXPECT_EQ(v.s.Ctrl().nowSentenceObj, nullptr) << "the row itself was not tapped";
    EXPECT_TRUE(v.s.http.RequestsTo(ThanksAudio).empty()) << "nothing plays by itself";

    // The card lies over the list: closed first, as a finger would.
    v.s.Tap("LessonVocabularyCloseBtn");
    auto* word = v.s.Rows()[0]->GetComponent<RowVocabularyLinks>();
    ASSERT_NE(word, nullptr);
    v.s.Tap(word->Marks()[0]);
    v.s.Step();
    EXPECT_EQ(v.Card().Tab(), Kind::Word);
    EXPECT_EQ(v.Entry(Kind::Word, 0).GetImage()->color, style::EntryOpened);
    EXPECT_EQ(v.Entry(Kind::Phrase, 0).GetImage()->color, style::Background) << "closed, the mark went";
}

TEST(LessonVocabulary, TheMarksLieOverTheirWordsAndFollowTheRowsWidth) {
    VocabularyScene v;
    auto* links = v.s.Rows()[0]->GetComponent<RowVocabularyLinks>();
    ASSERT_NE(links, nullptr);
    // Child 1 of a row is the label with its sentence, which the mark is measured against.
    Element& sentence = v.s.Rows()[0]->Child(1);
    const Rect text = sentence.ScreenRect();
    const Rect mark = links->Marks()[0].ScreenRect();
    // "station" is the fourth word of "Where is the station?": right of the text's start, inside it.
    EXPECT_GT(mark.x, text.x + 50);
    EXPECT_LT(mark.x + mark.w, text.x + text.w);
    EXPECT_GT(mark.w, 50);
    // Bottom edges are compared, with 2 units of tolerance.
    EXPECT_NEAR(mark.y + mark.h, text.y + text.h, 2) << "on the text's one line";
}

TEST(LessonVocabulary, APracticeMaskClosesTheCardAndHidesTheOpener) {
    VocabularyScene v;
    v.s.Tap("LessonVocabularyOpenBtn");
    ASSERT_TRUE(v.Shown("LessonVocabularyArea"));
    v.s.Find("LessonUIMaskRoot").GetComponent<LessonUIMaskRoot>()->SentenseMaskOn();
    v.s.Step();
    EXPECT_FALSE(v.Shown("LessonVocabularyArea"));
    EXPECT_FALSE(v.Shown("LessonVocabularyOpenBtn"));
    // Open is called directly because the hidden opener can't be tapped; the card itself must
    // refuse while the mask is on.
    v.Card().Open();
    v.s.Step();
    EXPECT_FALSE(v.Shown("LessonVocabularyArea")) << "not while a recording is under way";
    v.s.Find("LessonUIMaskRoot").GetComponent<LessonUIMaskRoot>()->SentenseMaskOff();
    v.s.Step();
    EXPECT_TRUE(v.Shown("LessonVocabularyOpenBtn"));
}

TEST(LessonVocabulary, OneCardOverTheListAtATime) {
    json module = Module();
    // The lesson needs audio of its own for the second card, which opens from LessonAudioOpenBtn.
    module["data"]["audio"] = "http://media.test/m1/all.mp3";
    VocabularyScene v(module);
    // The lesson's audio is requested with "?temp=temp.mp3" added to its address, so the reply has
    // to be registered under that full form.
    v.s.http.ReplyBytes("http://media.test/m1/all.mp3?temp=temp.mp3", testing::MakeMp3(2));
    v.s.Tap("LessonVocabularyOpenBtn");
    v.s.Tap("LessonAudioOpenBtn");
    v.s.Step(3);
    EXPECT_TRUE(v.Shown("LessonAudioArea"));
    EXPECT_FALSE(v.Shown("LessonVocabularyArea"));
    v.s.Tap("LessonVocabularyOpenBtn");
    v.s.Step();
    EXPECT_TRUE(v.Shown("LessonVocabularyArea"));
    EXPECT_FALSE(v.Shown("LessonAudioArea"));
    // Hiding the audio card isn't enough: its source must be silent too once the vocabulary card
    // takes over.
    EXPECT_FALSE(v.s.Find("LessonAudioArea").GetComponent<AudioRoot>()->source->IsPlaying());
}

TEST(LessonVocabulary, ThePracticeKindsTitleRunsUnderNeitherTheOpenersNorTheCount) {
    VocabularyScene v;
    v.s.Tap("SetStoryUIBtn");
    v.s.Step();
    const Rect opener = v.s.Find("LessonVocabularyOpenBtn").ScreenRect();
    const Rect count = v.s.Find("LessonProgressText").ScreenRect();
    Element& title = v.s.Find("LessonTitleText");
    const Rect box = title.ScreenRect();
    // The title's box has to fit between the opener's right edge and the count's left edge;
    // touching either is allowed.
    EXPECT_GE(box.x, opener.x + opener.w);
    EXPECT_LE(box.x + box.w, count.x);
    // A character's long name is drawn smaller, then on two lines, inside that room.
    EXPECT_GT(title.GetLabel()->shrinkToFit, 0);
    EXPECT_TRUE(title.GetLabel()->wrap);
}

}  // namespace
}  // namespace quillora
