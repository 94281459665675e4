// How the catalog knows where each sentence is heard in the whole-lesson and slow readings.
#include "services/speech_lengths.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "services/lesson_catalog.hpp"
#include "tests/services/service_fixture.hpp"

namespace quillora::services::testing {
namespace {

TEST(SegmentTimes, AreTheVoiceOfEachSegmentAfterTheLeadInAndThePauses) {
    // 16 kHz: 1600 samples are 100 ms. Each reading has 200 ms of silence at either end.
    MediaJob job{{{"One.", "slt"}, {"Two.", "slt"}, {"Three.", "slt"}}, 700};
    const std::vector<SpeechLength> lengths = {
        {16000, 16000, 3200, 12800}, {8000, 16000, 3200, 4800}, {24008, 16000, 3200, 20808}};
    const std::vector<SegmentTime> times = SegmentTimes(job, lengths);
    ASSERT_EQ(times.size(), 3u);
    // 120 ms of lead-in, then the first reading's voice from 200 to 800 ms of it.
    EXPECT_EQ(times[0].beginMs, 120 + 200);
    EXPECT_EQ(times[0].endMs, 120 + 800);
    // After its 1000 ms and a pause of 700.
    EXPECT_EQ(times[1].beginMs, 120 + 1000 + 700 + 200);
    EXPECT_EQ(times[1].endMs, 120 + 1000 + 700 + 300);
    // Half a millisecond of samples is rounded, not carried along.
    EXPECT_EQ(times[2].beginMs, 120 + 1000 + 700 + 500 + 700 + 200);
    EXPECT_EQ(times[2].endMs, 120 + 1000 + 700 + 500 + 700 + 1301);
    EXPECT_TRUE(SegmentTimes(job, {}).empty());
}

TEST(MeasureSpeech, FindsTheVoiceBetweenTheSilences) {
    std::vector<std::int16_t> samples(16000, 0);
    for (std::size_t i = 4000; i < 12000; ++i) samples[i] = (i % 2 == 0) ? 3000 : -3000;
    samples[2000] = 100;  // noise well under the voice stays silence
    const SpeechLength length = MeasureSpeech(samples, 16000);
    EXPECT_EQ(length.samples, 16000);
    EXPECT_EQ(length.speechBegin, 4000 - 320) << "20 ms before the voice";
    EXPECT_EQ(length.speechEnd, 12000 + 320);
    const SpeechLength quiet = MeasureSpeech(std::vector<std::int16_t>(800, 0), 16000);
    EXPECT_EQ(quiet.speechBegin, 0);
    EXPECT_EQ(quiet.speechEnd, 800) << "nothing heard: the whole of it";
}

TEST(SpeechLengths, TheBuiltTableHoldsWhatSynthesisWouldTell) {
    SpeechLengths& shared = SpeechLengths::Shared();
    shared.LoadBuiltTable();
    const SpeechSegment first{"Hi! I'm Emma. I've just moved into the flat upstairs.", "slt"};
    const SpeechSegment slow{first.text, first.voice, 140};
    const std::size_t before = shared.Synthesised();
    std::string error;
    const auto fromTable = shared.Of(first, &error);
    const auto slowFromTable = shared.Of(slow, &error);
    ASSERT_TRUE(fromTable && slowFromTable) << error;
    EXPECT_EQ(shared.Synthesised(), before) << "the sample content is in the table";
    SpeechLengths fresh;
    const auto synthesised = fresh.Of(first, &error);
    ASSERT_TRUE(synthesised) << error;
    EXPECT_EQ(fresh.Synthesised(), 1u);
    EXPECT_EQ(synthesised->samples, fromTable->samples) << "the length is the synthesiser's own";
    // Its unvoiced sounds are noise of its own making: where the voice starts and stops moves
    // by a few samples from one synthesis to the next.
    EXPECT_NEAR(synthesised->speechBegin, fromTable->speechBegin, 160);
    EXPECT_NEAR(synthesised->speechEnd, fromTable->speechEnd, 160);
    EXPECT_GT(slowFromTable->samples, fromTable->samples * 5 / 4);
}

TEST(SpeechLengths, ATableLineThatIsNotALengthIsSkipped) {
    const auto dir = MakeTempDir();
    const std::string key(64, 'a');
    {
        std::ofstream out(dir / "table.tsv");
        out << key << "\t16000\t16000\t100\t15000\n"                   // good
            << std::string(64, 'b') << "\t16000\t16000\t15000\t100\n"  // reversed
            << std::string(64, 'c') << "\t16000\t16000\t0\t17000\n"    // past its end
            << std::string(64, 'd') << "\t-5\t16000\t0\t1\n"           // negative
            << std::string(63, 'e') << "\t16000\t16000\t0\t1\n"        // not a key
            << std::string(64, 'f') << "\t16000\t16000\t0\n"           // a field short
            << std::string(64, 'g') << "\t1x\t16000\t0\t1\n"           // not a number
            << "\n\t\t\t\t\n";
    }
    SpeechLengths lengths;
    ASSERT_TRUE(lengths.LoadTable(dir / "table.tsv"));
    EXPECT_EQ(lengths.Table(), key + "\t16000\t16000\t100\t15000\n");
    EXPECT_FALSE(lengths.LoadTable(dir / "missing.tsv"));
    std::filesystem::remove_all(dir);
}

TEST(LessonCatalog, ContentOfOnesOwnIsTimedWhenItLoads) {
    const auto dir = MakeTempDir();
    {
        std::ofstream out(dir / "lesson.json");
        out << R"({"lesson_Id":"L9","id":"M9","sentences":[{"no":1,"text":"A line no table has heard."},
                  {"no":2,"text":"And a second one after it."}]})";
    }
    const std::size_t before = SpeechLengths::Shared().Synthesised();
    std::string error;
    const auto catalog = LessonCatalog::Load(dir, &error);
    ASSERT_TRUE(catalog) << error;
    EXPECT_EQ(SpeechLengths::Shared().Synthesised(), before + 4) << "two sentences, each at two paces";
    const auto data = catalog->LessonData("M9", "http://h/");
    ASSERT_TRUE(data);
    const auto& sentences = (*data)["sentences"];
    for (const char* key : {"timeCode_Normal", "timeCode_Slow"}) {
        const int begin0 = sentences[0][key]["begin"], end0 = sentences[0][key]["end"];
        const int begin1 = sentences[1][key]["begin"], end1 = sentences[1][key]["end"];
        EXPECT_GT(begin0, 120) << key;
        EXPECT_GT(end0, begin0 + 500) << key;
        EXPECT_GT(begin1, end0 + 700) << key;
        EXPECT_GT(end1, begin1 + 500) << key;
    }
    EXPECT_EQ((*data)["slowAudio"], "http://h/media/lessons/M9/slow.mp3");
    EXPECT_NE(catalog->Media("media/lessons/M9/slow.mp3"), nullptr);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quillora::services::testing
