// The sample content: enough to show every kind of lesson on a fresh machine, in the form
// the service serves, with Traditional Chinese throughout.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "services/daily_store.hpp"
#include "services/lesson_catalog.hpp"
#include "tests/services/service_fixture.hpp"

namespace quillora::services::testing {
namespace {

using Json = nlohmann::json;

// Bytes are tested without decoding. Continuation bytes lie in 80..BF and can't be mistaken for a
// lead byte. A curly quote (E2 80 9C) or an accented Latin letter (lead byte C3) doesn't count.
bool HasCjk(const std::string& text) {
    // U+4E00..U+9FFF in UTF-8 starts with a lead byte E4..E9.
    for (unsigned char c : text) {
        if (c >= 0xE4 && c <= 0xE9) return true;
    }
    return false;
}

// In UTF-8 all bytes of a character beyond ASCII are 0x80 or higher, so one such byte settles it.
bool HasNonAscii(const std::string& text) {
    for (unsigned char c : text) {
        if (c >= 0x80) return true;
    }
    return false;
}

// Parses the files directly, not through LessonCatalog, so the tests see the raw fields. Directory
// order is unspecified, so no test may depend on which lesson comes first. Malformed JSON throws
// and fails the calling test.
std::vector<Json> Lessons() {
    std::vector<Json> lessons;
    for (const auto& entry : std::filesystem::directory_iterator(TestContentDir() / "lessons")) {
        if (entry.path().extension() != ".json") continue;
        std::ifstream in(entry.path());
        lessons.push_back(Json::parse(in));
    }
    return lessons;
}

std::vector<std::string> Names(const Json& lesson) {
    std::vector<std::string> names;
    // A missing name and an empty one both become "", and there is one entry per sentence in
    // order, as ResolveSpeakers needs to carry names forward.
    for (const auto& s : lesson["sentences"]) names.push_back(s.value("name", std::string()));
    return names;
}

TEST(SampleContent, LoadsIntoTheCatalog) {
    std::string error;
    const auto catalog = LessonCatalog::Load(TestContentDir() / "lessons", &error);
    ASSERT_TRUE(catalog) << error;
    EXPECT_GE(catalog->LessonIds().size(), 3u);
}

TEST(SampleContent, HasADialogueOfTwoOrThreeNamedSpeakers) {
    int dialogues = 0;
    for (const auto& lesson : Lessons()) {
        if (lesson["type"] != "Dialog") continue;
        ++dialogues;
        // Also makes sure that names.front() below has an element to read.
        ASSERT_GE(lesson["sentences"].size(), 10u);
        const auto names = Names(lesson);
        // The app gives an unnamed line the speaker before it, so the first line needs a name.
        EXPECT_FALSE(names.front().empty());
        EXPECT_TRUE(std::count(names.begin(), names.end(), "") > 0) << "shows off the unnamed-line rule";
        const auto speakers = ResolveSpeakers(names);
        const std::set<std::string> distinct(speakers.begin(), speakers.end());
        EXPECT_GE(distinct.size(), 2u);
        EXPECT_LE(distinct.size(), 3u);
        // A distinct voice per speaker.
        std::set<std::string> voices;
        // Every resolved speaker needs an entry in "voices": the lesson is const here, so looking
        // up an absent key doesn't create one.
        for (const auto& speaker : distinct) voices.insert(lesson["voices"][speaker].get<std::string>());
        // The set drops repeats, so two speakers sharing a voice would give 1 against 2.
        EXPECT_EQ(voices.size(), distinct.size());
    }
    // Without this count, a folder with no dialogue at all would pass, as the checks in the loop
    // would never run.
    EXPECT_GE(dialogues, 1);
}

TEST(SampleContent, HasAMonologueAndALessonOfLongPunctuatedNonAsciiText) {
    bool monologue = false;
    bool richText = false;
    for (const auto& lesson : Lessons()) {
        if (lesson["type"] == "Dialog") continue;
        const auto names = Names(lesson);
        // all_of is also true for an empty list; the minimum of six sentences keeps such a lesson
        // from counting as a monologue.
        const bool oneVoice =
            std::all_of(names.begin(), names.end(), [](const auto& n) { return n.empty(); });
        if (oneVoice && lesson["sentences"].size() >= 6) monologue = true;
        bool longSentence = false;
        bool nonAscii = false;
        bool quotes = false;
        for (const auto& s : lesson["sentences"]) {
            const auto text = s["text"].get<std::string>();
            // Length is counted in bytes, so a curly quote adds three.
            longSentence |= text.size() > 100;
            nonAscii |= HasNonAscii(text);
            quotes |= text.find("\u201c") != std::string::npos;
        }
        // The three features may come from different sentences, but one lesson has to have them
        // all.
        richText |= longSentence && nonAscii && quotes;
    }
    EXPECT_TRUE(monologue);
    EXPECT_TRUE(richText);
}

TEST(SampleContent, EveryTextHasATraditionalChineseTranslation) {
    for (const auto& lesson : Lessons()) {
        // Adds the lesson's id to any failure below, since the loop covers many files.
        SCOPED_TRACE(lesson["lesson_Id"].get<std::string>());
        // Must hold before element 0 is read; the first translation is the one checked, here and
        // for the sentences.
        ASSERT_FALSE(lesson["name_i18N"].empty());
        EXPECT_TRUE(HasCjk(lesson["name_i18N"][0]["value"].get<std::string>())) << "the title the app shows";
        for (const auto& s : lesson["sentences"]) {
            ASSERT_FALSE(s["text_i18N"].empty()) << s["no"];
            EXPECT_EQ(s["text_i18N"][0]["language"], "zh-TW");
            EXPECT_TRUE(HasCjk(s["text_i18N"][0]["value"].get<std::string>())) << s["no"];
        }
    }
}

TEST(SampleContent, DailyPoolHasSixtyTranslatedSentencesWithoutRepeats) {
    std::string error;
    const auto store = DailyStore::Load(TestContentDir() / "daily" / "sentences.tsv", &error);
    ASSERT_TRUE(store) << error;
    EXPECT_GE(store->Pool().size(), 60u);
    std::set<std::string> seen;
    for (const auto& sentence : store->Pool()) {
        // insert reports false in `second` when the same English text is already in the set, which
        // is how a repeat shows up.
        EXPECT_TRUE(seen.insert(sentence.textEn).second) << sentence.textEn;
        EXPECT_TRUE(HasCjk(sentence.textCht)) << sentence.textEn;
        // isupper is undefined for negative values, hence the cast. front() and back() need a
        // sentence that isn't empty.
        EXPECT_TRUE(std::isupper(static_cast<unsigned char>(sentence.textEn.front()))) << sentence.textEn;
        const char last = sentence.textEn.back();
        EXPECT_TRUE(last == '.' || last == '?' || last == '!') << sentence.textEn;
    }
}

TEST(LessonCatalog, RefusesABrokenLesson) {
    // One defect per text, in order: an array instead of an object, no lesson_Id, an id containing
    // "../", no sentences, a repeated number, a number given as a string, a sentence without text,
    // and a voice given as just "espeak".
    const std::vector<std::string> broken{
        "[]",
        R"({"id":"M1","sentences":[{"no":1,"text":"Hi."}]})",
        R"({"lesson_Id":"L1","id":"../M1","sentences":[{"no":1,"text":"Hi."}]})",
        R"({"lesson_Id":"L1","id":"M1","sentences":[]})",
        R"({"lesson_Id":"L1","id":"M1","sentences":[{"no":1,"text":"Hi."},{"no":1,"text":"Bye."}]})",
        R"({"lesson_Id":"L1","id":"M1","sentences":[{"no":"1","text":"Hi."}]})",
        R"({"lesson_Id":"L1","id":"M1","sentences":[{"no":1}]})",
        R"({"lesson_Id":"L1","id":"M1","voices":{"A":"espeak"},"sentences":[{"no":1,"text":"Hi."}]})"};
    for (const auto& text : broken) {
        const auto dir = MakeTempDir();
        {
            // The inner block closes the stream, so the text is on disk before Load reads the
            // folder.
            std::ofstream out(dir / "lesson.json");
            out << text;
        }
        std::string error;
        // EXPECT rather than ASSERT, so the temporary folder is still removed after a failure.
        EXPECT_FALSE(LessonCatalog::Load(dir, &error)) << text;
        EXPECT_FALSE(error.empty());
        std::filesystem::remove_all(dir);
    }
}

TEST(ResolveSpeakers, UnnamedLinesTakeTheNameBefore) {
    EXPECT_EQ(ResolveSpeakers({"A", "", "B", "", "A"}), (std::vector<std::string>{"A", "A", "B", "B", "A"}));
    // An unnamed first line has no name before it to take, so it stays empty instead of borrowing
    // the next one.
    EXPECT_EQ(ResolveSpeakers({"", "B"}), (std::vector<std::string>{"", "B"}));
}

}  // namespace
}  // namespace quillora::services::testing
