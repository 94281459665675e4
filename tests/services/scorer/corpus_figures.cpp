/*
 * Measures how well the scorer does on the whole corpus and on sounds that are not speech, and
 * sets the figures against fixed aims. Each recording becomes one to three scoring jobs, the
 * noises are added after them, and all jobs run in one threaded batch. The results are then sorted
 * into shares, highest values and medians, which fill one report row per aim, while figures
 * without an aim become notes. Rows are found by the numeric value of their aim, so the table and
 * the enum must keep the same order.
 */
#include "corpus_figures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <numbers>
#include <random>

#include "corpus.hpp"

namespace quillora::scorer::testing {
namespace {

// One row of the report before anything is measured: the aim, its name and a sentence on what is
// counted.
struct AimInfo {
    Aim aim;
    const char* name;
    const char* what;
};

// The position of a row must equal the numeric value of its aim, because AimName and Row index by
// that value. A description that begins with "..." continues the row above it, so such rows must
// stay together.
constexpr AimInfo AimTable[] = {
    {Aim::NativeCorrectAtLeast80, "NativeCorrectAtLeast80", "correct native readings scoring 80 or more"},
    {Aim::NativeFastAtLeast80, "NativeFastAtLeast80", "fast native readings scoring 80 or more"},
    {Aim::NativeSlowAtLeast80, "NativeSlowAtLeast80", "slow native readings scoring 80 or more"},
    {Aim::NativeNoWordBelow30, "NativeNoWordBelow30",
     "correct native readings (any speed) with no word below 30"},
    {Aim::AccentedMedian, "AccentedMedian", "median of correct accented readings"},
    {Aim::AccentedAboveWrong, "AccentedAboveWrong",
     "correct accented readings above their speaker's highest other-sentence score"},
    {Aim::AccentedReplacedLowest, "AccentedReplacedLowest",
     "accented readings with one word replaced: that word alone lowest"},
    {Aim::OtherSentenceBelow60, "OtherSentenceBelow60",
     "recordings scored against another sentence: highest"},
    {Aim::RightAboveOtherSentence, "RightAboveOtherSentence",
     "the right sentence above another sentence on the same recording"},
    {Aim::NoiseBelow30, "NoiseBelow30", "silence, noise and tones: highest"},
    {Aim::OmittedWordBlamed, "OmittedWordBlamed",
     "native readings with a word left out: that word below 30, its neighbours 40 or more"},
    {Aim::ReplacedWordStandsOut, "ReplacedWordStandsOut",
     "native readings with one word replaced: that word 30 or more below the median of the others"},
    {Aim::DitherMovesTotalLittle, "DitherMovesTotalLittle",
     "±1 LSB dither on correct native readings: largest change of a total"},
    {Aim::DitherMovesWordLittle, "DitherMovesWordLittle", "... largest change of a word"},
    {Aim::NumbersReadEitherWay, "NumbersReadEitherWay",
     "number sentences read in one of their common ways: total 80 or more and the number 60 or more"},
    {Aim::PhoneReplacedLowest, "PhoneReplacedLowest",
     "readings with one sound of a word said as another or dropped: that sound alone lowest of its word"},
    {Aim::PhoneReplacedStandsOut, "PhoneReplacedStandsOut",
     "... that sound 30 or more below the median of the word's other sounds"},
    {Aim::NativePhonesAtLeast60, "NativePhonesAtLeast60",
     "sounds of correct native readings scoring 60 or more"},
    {Aim::DitherMovesPhoneLittle, "DitherMovesPhoneLittle",
     "±1 LSB dither on correct native readings: largest change of a sound"},
};

// The values go through C varargs, so strings must be passed as c_str(). The result is cut at 511
// characters, which is why long labels are put together from several calls.
std::string Format(const char* format, auto... values) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, values...);
    return buffer;
}

// Counts how often something held, and remembers the cases where it did not.
struct Share {
    int hits = 0;
    int total = 0;
    std::vector<std::pair<double, std::string>> misses;  // badness, description

    // Badness says how far a case missed, larger being worse; SetShare sorts by it. Hits leave no
    // description, and tallies that only feed notes pass 0 and an empty text.
    void Add(bool hit, double badness, const std::string& description) {
        ++total;
        if (hit) {
            ++hits;
        } else {
            misses.emplace_back(badness, description);
        }
    }
    // An empty share is 0, not a division by zero.
    double Value() const { return total == 0 ? 0.0 : double(hits) / total; }
};

// Each entry starts with a space, so the text can be put straight after a file name or a quoted
// word.
std::string Phones(const WordDetail& word) {
    std::string out;
    for (const PhoneScore& phone : word.phones)
        out += Format(" %s %.1f", phone.phone.c_str(), double(phone.score));
    return out;
}

// Where the sound a phone reading is about lies among its word's phones: the first phone of
// that name; the word's phone count when the word was heard without it (in another reading).
std::size_t TargetPhone(const WordDetail& word, const std::string& sound) {
    // "TH>S" gives "TH" and "D>-" gives "D"; a sound without ">" is taken whole.
    const std::string phone = sound.substr(0, sound.find('>'));
    for (std::size_t p = 0; p < word.phones.size(); ++p)
        if (word.phones[p].phone == phone) return p;
    return word.phones.size();
}

// Relies on there being at least as many word scores as words.
std::string Words(const ScoreResult& result) {
    std::string out;
    for (std::size_t i = 0; i < result.words.size(); ++i)
        out += Format(" %s %.1f", result.words[i].c_str(), double(result.wordScores[i]));
    return out;
}

// Needs report.aims to be filled in table order first, which MeasureCorpus does before anything
// else.
AimResult& Row(CorpusReport& report, Aim aim) { return report.aims[std::size_t(aim)]; }

// Takes the share by value because it sorts the misses, worst first, and the six worst go into the
// report.
void SetShare(CorpusReport& report, Aim aim, Share share, double wanted) {
    AimResult& row = Row(report, aim);
    row.measured = Format("%d of %d (%.1f %%)", share.hits, share.total, 100.0 * share.Value());
    row.wanted = Format(">= %.0f %%", 100.0 * wanted);
    // A share with no cases does not meet its aim, so a corpus lacking such readings cannot pass
    // unnoticed. The small allowance is for rounding: 19 of 20 has to meet 0.95.
    row.met = share.total > 0 && share.Value() >= wanted - 1e-9;
    std::sort(share.misses.begin(), share.misses.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = 0; i < share.misses.size() && i < 6; ++i)
        row.misses.push_back(share.misses[i].second);
}

// For aims where a single bad value is enough to fail: only the highest value is compared with the
// limit, and it must be strictly below. No values at all also means not met.
void SetHighest(CorpusReport& report, Aim aim, std::vector<std::pair<double, std::string>> values,
                double below, const char* unit = "") {
    AimResult& row = Row(report, aim);
    std::sort(values.begin(), values.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    const double highest = values.empty() ? 0.0 : values.front().first;
    row.measured = Format("%.1f%s over %zu", highest, unit, values.size());
    row.wanted = Format("< %.0f%s always", below, unit);
    row.met = !values.empty() && highest < below;
    // Lists near misses too, from 80 % of the limit upward: with a limit of 60 that is 48 or more.
    // The values are sorted, so the loop can end at the first lower one.
    for (std::size_t i = 0; i < values.size() && i < 6 && values[i].first >= below * 0.8; ++i)
        row.misses.push_back(Format("%.1f %s", values[i].first, values[i].second.c_str()));
}

// Sorts its own copy. An even count takes the mean of the middle two, so 10, 20, 30, 40 gives 25.
// An empty list gives 0, which callers have to tell from a real median.
double Median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// The sentence word a replaced or omitted reading is about.
std::size_t TargetWord(const ScoreResult& result, const std::string& word) {
    // Compares only the beginning, so a word followed by punctuation still matches. The first
    // match wins, and the word count means there is none; callers must check for that before
    // indexing.
    for (std::size_t i = 0; i < result.words.size(); ++i)
        if (result.words[i].find(word) == 0) return i;
    return result.words.size();
}

// The wave gets the time in seconds and returns -1 to 1; anything beyond is clamped before the
// conversion to 16 bits. A value of 0.5 becomes 16384.
std::vector<std::int16_t> Tone(double seconds, const std::function<double(double)>& wave) {
    std::vector<std::int16_t> out(std::size_t(seconds * 8000));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = std::int16_t(std::lround(std::clamp(wave(double(i) / 8000.0), -1.0, 1.0) * 32767.0));
    return out;
}

struct Noise {
    std::string name;
    std::vector<std::int16_t> samples;
};

// All of it is generated at 8 kHz from fixed seeds, so a run can be repeated. The sweep's phase of
// 200t + 550t² gives a frequency of 200 + 1100t, which reaches 3500 Hz at its end after 3 seconds.
std::vector<Noise> NonSpeech() {
    constexpr double Pi = std::numbers::pi;
    std::vector<Noise> out = {
        {"silence", std::vector<std::int16_t>(std::size_t{8000} * 3, 0)},
        {"near silence", WhiteNoise(3.0, 2, 1)},
        {"quiet white noise", WhiteNoise(3.0, 300, 2)},
        {"loud pink noise", PinkNoise(3.0, 16000, 5)},
        {"long pink noise", PinkNoise(8.0, 6000, 6)},
        {"tone 440 Hz", Tone(3.0, [=](double t) { return 0.3 * std::sin(2 * Pi * 440 * t); })},
        {"tone 1 kHz", Tone(3.0, [=](double t) { return 0.5 * std::sin(2 * Pi * 1000 * t); })},
        {"tone 3 kHz", Tone(3.0, [=](double t) { return 0.3 * std::sin(2 * Pi * 3000 * t); })},
        {"hum 150 Hz", Tone(3.0, [=](double t) { return 0.5 * std::sin(2 * Pi * 150 * t); })},
        {"two tones 697+1209 Hz",
         Tone(3.0,
              [=](double t) { return 0.25 * (std::sin(2 * Pi * 697 * t) + std::sin(2 * Pi * 1209 * t)); })},
        {"sweep 200-3500 Hz",
         Tone(3.0, [=](double t) { return 0.4 * std::sin(2 * Pi * (200 * t + 550 * t * t)); })},
        {"buzz 200 Hz square",
         Tone(3.0, [=](double t) { return std::sin(2 * Pi * 200 * t) > 0 ? 0.2 : -0.2; })},
        {"clicks", Tone(3.0, [](double t) { return std::fmod(t, 0.1) < 0.0005 ? 0.8 : 0.0; })},
    };
    // Loud white noise (0.2-0.5 of full scale), some of it in bursts as long as words.
    for (int i = 0; i < 6; ++i) {
        // Six steps from 6554 to 16384, that is 0.20 to 0.50 of full scale. Their lengths go
        // through 3, 4 and 5 seconds twice.
        const int amplitude = 6554 + i * 1966;
        out.push_back(
            {Format("white noise %.2f", amplitude / 32768.0), WhiteNoise(3.0 + i % 3, amplitude, 10 + i)});
    }
    // Blocks of 1600 samples last 0.2 seconds. One block in three is silenced, leaving bursts of
    // 0.4 seconds, and i shifts where the gaps fall.
    for (int i = 0; i < 3; ++i) {
        std::vector<std::int16_t> bursts = WhiteNoise(4.0, 9830 + i * 3277, 20 + i);
        for (std::size_t s = 0; s < bursts.size(); ++s)
            if ((s / 1600 + i) % 3 == 0) bursts[s] = 0;
        out.push_back({Format("white noise bursts %.2f", (9830 + i * 3277) / 32768.0), bursts});
    }
    {
        // Brown noise: integrated white noise.
        std::vector<std::int16_t> brown = WhiteNoise(3.0, 1000, 30);
        // The factor 0.995 lets the sum leak slowly, so it cannot drift away without bound as a
        // plain running sum could.
        double level = 0;
        double peak = 1;
        std::vector<double> raw;
        for (const auto value : brown) {
            level = 0.995 * level + value;
            raw.push_back(level);
            peak = std::max(peak, std::abs(level));
        }
        // Scaled only after the whole run, because the peak is not known before. That peak then
        // lands on 16000.
        for (std::size_t s = 0; s < raw.size(); ++s)
            brown[s] = std::int16_t(std::lround(raw[s] / peak * 16000));
        out.push_back({"loud brown noise", brown});
    }
    return out;
}

// The words of a sentence, lower case, without punctuation.
std::vector<std::string> PlainWords(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    // The added space closes the last word, which would otherwise be lost when the text ends in a
    // letter.
    for (const char c : text + " ") {
        // An apostrophe belongs to its word, so "don't" stays one. The cast is needed because the
        // character functions are undefined for negative values, which bytes of non-ASCII text can
        // be.
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '\'') {
            word.push_back(char(std::tolower(static_cast<unsigned char>(c))));
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    return words;
}

// Whether two sentences are different ones: at most a third of the words of either is in the
// other ("ten of clubs" and "four queen of clubs" are nearly the same sentence).
bool Different(const std::string& a, const std::string& b) {
    // Both directions are tested, since a short sentence may lie wholly inside a long one. "Ten of
    // clubs" and "four queen of clubs" share two words: 3 * 2 is more than 3, so they do not count
    // as different.
    const auto wordsA = PlainWords(a);
    const auto wordsB = PlainWords(b);
    auto shared = [](const std::vector<std::string>& x, const std::vector<std::string>& y) {
        return std::count_if(x.begin(), x.end(), [&](const std::string& w) {
            return std::find(y.begin(), y.end(), w) != y.end();
        });
    };
    // Multiplying by three keeps the comparison in whole numbers.
    return 3 * shared(wordsA, wordsB) <= std::ptrdiff_t(wordsA.size()) &&
           3 * shared(wordsB, wordsA) <= std::ptrdiff_t(wordsB.size());
}

}  // namespace

// Adds -1, 0 or 1 to each sample. The sum is clamped as an int first, so that 32767 plus 1 stays
// 32767 instead of wrapping to a negative sample. The caller's samples are untouched.
std::vector<std::int16_t> Dithered(std::vector<std::int16_t> samples, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> step(-1, 1);
    for (auto& value : samples) value = std::int16_t(std::clamp(int(value) + step(random), -32768, 32767));
    return samples;
}

// Taken from the table, so an aim added there is listed here as well.
const std::vector<Aim>& AllAims() {
    static const std::vector<Aim> aims = [] {
        std::vector<Aim> out;
        for (const AimInfo& info : AimTable) out.push_back(info.aim);
        return out;
    }();
    return aims;
}

std::string AimName(Aim aim) { return AimTable[std::size_t(aim)].name; }

// Works in three steps that must stay in order: collect jobs and remember their indices, score
// them all, then read the results back through those indices. The thread count affects only the
// scoring, since the results come back in job order.
CorpusReport MeasureCorpus(unsigned threads) {
    CorpusReport report;
    // The rows exist from the start, unmet and empty, because Row indexes into them.
    for (const AimInfo& info : AimTable)
        report.aims.push_back({info.aim, info.name, info.what, "", "", false, {}});

    // Every scoring is collected as a job first and run at once.
    std::vector<ScoreJob> jobs;
    // Returns the job's index, which is also the index of its result. An index stays valid while
    // the vector grows, where a pointer would not.
    auto add = [&jobs](std::vector<std::int16_t> samples, const std::string& text) {
        jobs.push_back({{std::move(samples), 8000}, text});
        return jobs.size() - 1;
    };

    // A recording with the indices of its jobs. SIZE_MAX marks a job that was not made, and the
    // evaluation below tests for it before reading a result.
    struct Reading {
        CorpusEntry entry;
        std::size_t right = 0;
        std::size_t wrong = SIZE_MAX;
        std::size_t dithered = SIZE_MAX;
        std::string otherText;
        double seconds = 0;
    };
    std::vector<Reading> readings;
    // Another sentence: the next different sentence (see Different) of the same source, human
    // recordings among themselves, synthetic voices among the synthetic sentences.
    std::map<std::string, std::vector<std::string>> textsBySource;
    // A pass of its own, because the search for another sentence needs the full list of texts.
    // Each text is kept once, in corpus order.
    for (const CorpusEntry& entry : Corpus()) {
        if (entry.reading != "correct") continue;
        auto& texts = textsBySource[entry.source == "human" ? "human" : "synthetic"];
        if (std::find(texts.begin(), texts.end(), entry.text) == texts.end()) texts.push_back(entry.text);
    }
    // Counts up with each dithered reading, so they get different noise, yet the same noise again
    // in the next run.
    std::uint32_t seed = 1;
    for (const CorpusEntry& entry : Corpus()) {
        PcmAudio audio = LoadCorpusAudio(entry.file);
        // The jobs are all labelled 8000 Hz, so another rate would be scored at the wrong speed.
        // The recording is left out and the test fails.
        if (audio.sampleRate != 8000) {
            ADD_FAILURE_AT(__FILE__, __LINE__) << entry.file << " is not 8 kHz";
            continue;
        }
        Reading reading{entry, 0, SIZE_MAX, SIZE_MAX, "", audio.Seconds()};
        reading.right = add(audio.samples, entry.text);
        if (entry.reading == "correct") {
            const auto& texts = textsBySource[entry.source == "human" ? "human" : "synthetic"];
            const auto at = std::size_t(std::find(texts.begin(), texts.end(), entry.text) - texts.begin());
            // The fallback when no sentence is different enough: simply the next one, wrapping
            // round at the end. The text itself was collected in the first pass, so the list is
            // not empty here.
            reading.otherText = texts[(at + 1) % texts.size()];
            // Goes once round the list from the sentence's own place and stops at the first one
            // different enough, so neighbouring recordings are set against various sentences
            // rather than all against one.
            for (std::size_t step = 1; step < texts.size(); ++step) {
                if (Different(entry.text, texts[(at + step) % texts.size()])) {
                    reading.otherText = texts[(at + step) % texts.size()];
                    break;
                }
            }
            reading.wrong = add(audio.samples, reading.otherText);
            // Dither is tried only on correct native readings, the ones the dither aims speak of.
            // It is scored against the right sentence, so the two results can be compared word by
            // word.
            if (entry.group == "native") reading.dithered = add(Dithered(audio.samples, seed++), entry.text);
        }
        readings.push_back(std::move(reading));
    }
    const std::vector<Noise> noises = NonSpeech();
    const std::vector<std::string> noiseTexts = {"Could you tell me the way to the train station?", "Yes.",
                                                 "I usually have a cup of coffee before work.",
                                                 "Is this the bus that goes to the city center?"};
    // From here on the jobs are noises, the texts of one noise next to each other. The evaluation
    // at the end counts on this order.
    const std::size_t firstNoise = jobs.size();
    for (const Noise& noise : noises)
        for (const std::string& text : noiseTexts) add(noise.samples, text);

    // Asks for phone detail, since the sound figures below are read from the details of each word.
    const std::vector<ScoreResult> results = ScoreAll(jobs, threads, ScoreDetail::Phones);
    report.scorings = int(results.size());

    Share nativeCorrect, nativeFast, nativeSlow, nativeNoLowWord, accentedAbove, accentedLowest, omitted,
        replacedOut, numbers, shortOut, shortLowest;
    std::vector<std::pair<double, std::string>> otherSentence, noise, ditherTotal, ditherWord;
    Share rightAbove;
    std::vector<double> accentedTotals;
    std::map<std::string, std::pair<Share, Share>> accentedBySource;  // above wrong, replaced lowest
    std::map<std::string, std::vector<double>> totalsByGroupVoice;
    std::map<std::string, double> highestWrongByVoice;
    Share phoneLowest, phoneOut, nativePhones, nativeFastSlowPhones;
    std::vector<std::pair<double, std::string>> ditherPhone;
    std::map<std::string, std::pair<Share, Share>> phoneBySound, phoneBySource;       // lowest, 30 below
    std::map<std::string, std::vector<double>> changedPhoneScores, rightPhoneScores;  // by sound
    std::map<std::string, int> nativePhoneBelow60;                                    // by phone
    Share changedWordLowest;
    int nativeWordBelow60 = 0;
    int nativeCorrectCount = 0;
    double fastWords = 0, fastSeconds = 0;

    // The highest wrong score of a speaker has to be known over all of that speaker's recordings
    // before any reading is compared with it, hence a pass before the main one.
    for (const Reading& reading : readings) {
        const CorpusEntry& e = reading.entry;
        if (reading.wrong != SIZE_MAX && e.group == "accented")
            highestWrongByVoice[e.voice] =
                std::max(highestWrongByVoice[e.voice], double(results[reading.wrong].score));
    }

    // One reading can count for several aims, so the blocks below are independent conditions, not
    // alternatives.
    for (const Reading& reading : readings) {
        const CorpusEntry& e = reading.entry;
        const ScoreResult& right = results[reading.right];
        const std::string label = e.file + Format(" %.1f:", double(right.score)) + Words(right);
        const bool correctText =
            e.reading == "correct" || e.reading == "fast" || e.reading == "slow" || e.reading == "mixed";
        // Grouped by group and source, for instance "native flite"; these totals feed only the
        // notes.
        if (e.reading == "correct" || e.reading == "mixed")
            totalsByGroupVoice[e.group + " " + (e.source == "human" ? "human" : e.source)].push_back(
                right.score);
        // A result without word scores gets a lowest score of 0 and so counts as a miss.
        if (e.group == "native" && correctText) {
            const float lowest = right.wordScores.empty()
                                     ? 0.0f
                                     : *std::min_element(right.wordScores.begin(), right.wordScores.end());
            nativeNoLowWord.Add(lowest >= 30.0f, 30.0 - lowest, label);
            // Mixed readings count with the correct ones at ordinary speed.
            Share& share = e.reading == "fast"   ? nativeFast
                           : e.reading == "slow" ? nativeSlow
                                                 : nativeCorrect;
            share.Add(right.score >= 80.0f, 80.0 - right.score, label);
            if (e.reading == "correct" || e.reading == "mixed") {
                ++nativeCorrectCount;
                if (lowest < 60.0f) ++nativeWordBelow60;
            }
            // Words and seconds are summed over all fast native readings, for the speaking rate in
            // the notes.
            if (e.reading == "fast") {
                fastWords += double(right.words.size());
                fastSeconds += reading.seconds;
            }
        }
        if (reading.wrong != SIZE_MAX) {
            const ScoreResult& wrong = results[reading.wrong];
            otherSentence.emplace_back(wrong.score, e.file + " against \"" + reading.otherText + "\"");
            // The two scores come from the same recording, so only the sentence differs. A tie
            // counts as a miss.
            rightAbove.Add(right.score > wrong.score, wrong.score - right.score,
                           e.file + Format(" %.1f, against \"%s\" %.1f", double(right.score),
                                           reading.otherText.c_str(), double(wrong.score)));
        }
        // Besides ordinary correct readings this takes in the phone-correct ones, whose sounds are
        // right as well. Fast and slow readings are tallied apart and reach only a note.
        const bool nativeRight = e.group == "native" && (e.reading == "correct" || e.reading == "mixed" ||
                                                         e.reading == "phone-correct");
        if (e.group == "native" && (nativeRight || e.reading == "fast" || e.reading == "slow")) {
            for (std::size_t i = 0; i < right.details.size(); ++i)
                for (const PhoneScore& phone : right.details[i].phones) {
                    const std::string where =
                        e.file + " \"" + right.words[i] + "\"" + Phones(right.details[i]);
                    (nativeRight ? nativePhones : nativeFastSlowPhones)
                        .Add(phone.score >= 60.0f, 60.0 - phone.score, phone.phone + " in " + where);
                    if (nativeRight && phone.score < 60.0f) ++nativePhoneBelow60[phone.phone];
                }
        }
        if (e.reading == "phone-replaced" || e.reading == "phone-correct") {
            const std::size_t target = TargetWord(right, e.replaced);
            // The word is looked up both in the score and in the details, so both lengths are
            // checked. A missing word fails the test and skips the rest of this reading.
            if (target >= right.words.size() || target >= right.details.size()) {
                ADD_FAILURE_AT(__FILE__, __LINE__) << e.file << ": no word " << e.replaced;
                continue;
            }
            const WordDetail& word = right.details[target];
            const std::size_t at = TargetPhone(word, e.sound);
            // A sound that is not among the phones heard scores 0 here, but the heard flag below
            // keeps that 0 from counting as a success.
            const double score = at < word.phones.size() ? double(word.phones[at].score) : 0.0;
            // The right reading of the sentence serves only as a comparison: its score for the
            // sound goes into the notes beside the changed one.
            if (e.reading == "phone-correct") {
                if (at < word.phones.size()) rightPhoneScores[e.sound].push_back(score);
                continue;
            }
            std::vector<double> others;
            for (std::size_t p = 0; p < word.phones.size(); ++p)
                if (p != at) others.push_back(word.phones[p].score);
            // A word of one sound has no others; 100 then stands in, so that anything lower counts
            // as lowest.
            const double lowestOther =
                others.empty() ? 100.0 : *std::min_element(others.begin(), others.end());
            // Without alignment, or with the word heard in a form lacking that phone, there is no
            // score that could blame the sound, and both tallies below take a miss.
            const bool heard = right.aligned && at < word.phones.size();
            const std::string where = e.file + " " + e.sound + " \"" + right.words[target] + "\"" +
                                      Phones(word) +
                                      (at < word.phones.size() ? "" : " (heard without that phone)");
            const bool lowest = heard && score < lowestOther;
            // With other sounds at 70, 80 and 90 the median is 80, so the changed sound must score
            // 50 or less. For a word of a single sound the median is 0 and this cannot hold.
            const bool out = heard && Median(others) - score >= 30.0;
            phoneLowest.Add(lowest, score - lowestOther, where);
            phoneOut.Add(out, 30.0 - (Median(others) - score), where);
            // The same outcome is counted again by sound and by source, for the notes; no
            // descriptions are needed there.
            phoneBySound[e.sound].first.Add(lowest, 0, "");
            phoneBySound[e.sound].second.Add(out, 0, "");
            phoneBySource[e.source].first.Add(lowest, 0, "");
            phoneBySource[e.source].second.Add(out, 0, "");
            if (heard) changedPhoneScores[e.sound].push_back(score);
            const double wordScore = right.wordScores[target];
            // Another word with an equal score is enough to spoil this: the changed word must be
            // lowest alone.
            bool wordLowest = right.aligned;
            for (std::size_t i = 0; i < right.wordScores.size(); ++i)
                if (i != target && right.wordScores[i] <= wordScore) wordLowest = false;
            changedWordLowest.Add(wordLowest, 0, "");
        }
        // Only readings that got a dithered job have a second result to compare.
        if (reading.dithered != SIZE_MAX) {
            const ScoreResult& dithered = results[reading.dithered];
            double mostPhone = 0;
            std::string whichPhone;
            for (std::size_t i = 0; i < right.details.size() && i < dithered.details.size(); ++i) {
                const auto& a = right.details[i].phones;
                const auto& b = dithered.details[i].phones;
                for (std::size_t p = 0; p < a.size() && p < b.size(); ++p) {
                    const double change = std::abs(double(a[p].score) - double(b[p].score));
                    // Phones are paired by position, and dither may lead to another pronunciation
                    // of the word. A pair with different names is therefore skipped instead of
                    // being counted as a change.
                    if (a[p].phone == b[p].phone && change > mostPhone) {
                        mostPhone = change;
                        whichPhone = Format(" %s of \"%s\" %.1f -> %.1f", a[p].phone.c_str(),
                                            right.words[i].c_str(), double(a[p].score), double(b[p].score));
                    }
                }
            }
            // One entry per dithered reading, its largest change, even if that is 0. The size of
            // the list is thus the number of readings, which the note below uses.
            ditherPhone.emplace_back(mostPhone, e.file + whichPhone);
            ditherTotal.emplace_back(
                std::abs(dithered.score - right.score),
                e.file + Format(" %.1f -> %.1f", double(right.score), double(dithered.score)));
            double most = 0;
            std::string which;
            for (std::size_t i = 0; i < right.wordScores.size() && i < dithered.wordScores.size(); ++i) {
                // The word changes are followed apart from the sounds, because each has an aim of
                // its own.
                const double change = std::abs(dithered.wordScores[i] - right.wordScores[i]);
                if (change > most) {
                    most = change;
                    which = Format(" \"%s\" %.1f -> %.1f", right.words[i].c_str(),
                                   double(right.wordScores[i]), double(dithered.wordScores[i]));
                }
            }
            ditherWord.emplace_back(most, e.file + which);
        }
        if (e.group == "accented" && e.reading == "correct") {
            accentedTotals.push_back(right.score);
            // A strict test: the reading must beat the best score this speaker got with any of the
            // wrong sentences tried, not just the one on the same recording.
            const double highest = highestWrongByVoice[e.voice];
            accentedAbove.Add(right.score > highest, highest - right.score,
                              label + Format(" (speaker's highest other sentence %.1f)", highest));
            accentedBySource[e.source].first.Add(right.score > highest, 0, "");
        }
        // In these three kinds a known word of the sentence was not read as written, and the
        // question is whether the scorer puts the blame on that word.
        if (e.reading == "replaced" || e.reading == "omitted" || e.reading == "short-replaced") {
            const std::size_t target = TargetWord(right, e.replaced);
            if (target >= right.words.size()) {
                ADD_FAILURE_AT(__FILE__, __LINE__) << e.file << ": no word " << e.replaced;
                continue;
            }
            // The other words of the sentence are the yardstick, so the target itself is left out.
            std::vector<double> others;
            for (std::size_t i = 0; i < right.wordScores.size(); ++i)
                if (i != target) others.push_back(right.wordScores[i]);
            const double targetScore = right.wordScores[target];
            const double lowestOther =
                others.empty() ? 100.0 : *std::min_element(others.begin(), others.end());
            // For accented speech the word need only be the lowest, as right words may score low
            // as well; the native aim below asks for a distance of 30 instead.
            if (e.reading == "replaced" && e.group == "accented") {
                accentedLowest.Add(right.aligned && targetScore < lowestOther, targetScore - lowestOther,
                                   label);
                accentedBySource[e.source].second.Add(right.aligned && targetScore < lowestOther, 0, "");
            }
            if (e.reading == "replaced" && e.group == "native") {
                // With the others at a median of 85, the replaced word has to score 55 or less.
                const double gap = Median(others) - targetScore;
                replacedOut.Add(right.aligned && gap >= 30.0, 30.0 - gap, label);
            }
            // Counted for a note only; these readings have no aim.
            if (e.reading == "short-replaced") {
                shortOut.Add(right.aligned && Median(others) - targetScore >= 30.0, 0, "");
                shortLowest.Add(right.aligned && targetScore < lowestOther, 0, "");
            }
            if (e.reading == "omitted" && e.group == "native") {
                // The first and last word have a single neighbour, so the lowest is taken from a
                // start of 100. The check makes sure the gap does not drag down the words beside
                // it.
                double neighbours = 100.0;
                if (target > 0) neighbours = std::min(neighbours, double(right.wordScores[target - 1]));
                if (target + 1 < right.wordScores.size())
                    neighbours = std::min(neighbours, double(right.wordScores[target + 1]));
                // The badness is the larger of the two failures: 35 for the word with neighbours
                // at 90 gives 5, from the word alone.
                omitted.Add(targetScore < 30.0 && neighbours >= 40.0,
                            std::max(targetScore - 30.0, 40.0 - neighbours), label);
            }
        }
        if (e.reading == "number") {
            // The word with a digit in it is the number.
            double numberScore = 100.0;
            // Takes the lowest if several words contain digits. With no such word the score stays
            // 100, and the total alone decides.
            for (std::size_t i = 0; i < right.words.size(); ++i)
                if (right.words[i].find_first_of("0123456789") != std::string::npos)
                    numberScore = std::min(numberScore, double(right.wordScores[i]));
            numbers.Add(right.score >= 80.0f && numberScore >= 60.0,
                        std::max(80.0 - right.score, 60.0 - numberScore), label);
        }
    }
    // Undoes the order in which the noise jobs were added: with four texts, i = 5 is the second
    // noise with the second text.
    for (std::size_t i = 0; i < noises.size() * noiseTexts.size(); ++i) {
        const ScoreResult& result = results[firstNoise + i];
        noise.emplace_back(result.score, noises[i / noiseTexts.size()].name + " / \"" +
                                             noiseTexts[i % noiseTexts.size()] + "\"" + Words(result));
    }

    // From here on the tallies are turned into report rows; the last argument is the share or
    // limit that has to be reached or kept.
    SetShare(report, Aim::NativeCorrectAtLeast80, nativeCorrect, 0.95);
    SetShare(report, Aim::NativeFastAtLeast80, nativeFast, 0.95);
    SetShare(report, Aim::NativeSlowAtLeast80, nativeSlow, 0.95);
    SetShare(report, Aim::NativeNoWordBelow30, nativeNoLowWord, 0.95);
    {
        AimResult& row = Row(report, Aim::AccentedMedian);
        const double median = Median(accentedTotals);
        row.measured = Format("%.1f over %zu", median, accentedTotals.size());
        row.wanted = ">= 50";
        // Written out here because this is the one aim on a median, which neither helper covers.
        // No accented readings means not met, as in the helpers.
        row.met = !accentedTotals.empty() && median >= 50.0;
    }
    SetShare(report, Aim::AccentedAboveWrong, accentedAbove, 0.90);
    SetShare(report, Aim::AccentedReplacedLowest, accentedLowest, 0.80);
    SetHighest(report, Aim::OtherSentenceBelow60, otherSentence, 60.0);
    // A wanted share of 1 allows no exception.
    SetShare(report, Aim::RightAboveOtherSentence, rightAbove, 1.0);
    SetHighest(report, Aim::NoiseBelow30, noise, 30.0);
    SetShare(report, Aim::OmittedWordBlamed, omitted, 0.80);
    SetShare(report, Aim::ReplacedWordStandsOut, replacedOut, 0.90);
    // SetHighest asks for strictly below the limit, so the tiny addition lets a change of exactly
    // 2 points pass.
    SetHighest(report, Aim::DitherMovesTotalLittle, ditherTotal, 2.0 + 1e-6, " points");
    SetHighest(report, Aim::DitherMovesWordLittle, ditherWord, 10.0 + 1e-6, " points");
    SetShare(report, Aim::NumbersReadEitherWay, numbers, 0.90);
    // Replaces the text SetHighest wrote, which would say "<" where the limit itself is allowed;
    // it therefore has to come after that call.
    Row(report, Aim::DitherMovesTotalLittle).wanted = "<= 2 points";
    Row(report, Aim::DitherMovesWordLittle).wanted = "<= 10 points";
    SetShare(report, Aim::PhoneReplacedLowest, phoneLowest, 0.80);
    SetShare(report, Aim::PhoneReplacedStandsOut, phoneOut, 0.70);
    SetShare(report, Aim::NativePhonesAtLeast60, nativePhones, 0.95);
    // Says how common such changes are, where the aim below looks only at the largest one.
    report.notes.push_back(Format(
        "±1 LSB dither: readings with a sound moved by more than 10 points: %td of %zu, "
        "by more than 5: %td",
        std::count_if(ditherPhone.begin(), ditherPhone.end(),
                      [](const auto& moved) { return moved.first > 10.0 + 1e-6; }),
        ditherPhone.size(), std::count_if(ditherPhone.begin(), ditherPhone.end(), [](const auto& moved) {
            return moved.first > 5.0 + 1e-6;
        })));
    SetHighest(report, Aim::DitherMovesPhoneLittle, ditherPhone, 10.0 + 1e-6, " points");
    Row(report, Aim::DitherMovesPhoneLittle).wanted = "<= 10 points";

    // A sound without scores on one side shows a median of 0.0, since looking it up yields an
    // empty list.
    for (const auto& [sound, shares] : phoneBySound)
        report.notes.push_back(
            Format("sound %s: alone lowest %d of %d, 30 below the others %d of %d; its median "
                   "score %.1f said otherwise, %.1f said right",
                   sound.c_str(), shares.first.hits, shares.first.total, shares.second.hits,
                   shares.second.total, Median(changedPhoneScores[sound]), Median(rightPhoneScores[sound])));
    for (const auto& [source, shares] : phoneBySource)
        report.notes.push_back(Format(
            "sounds said otherwise, %s: alone lowest %d of %d, 30 below the others %d of %d", source.c_str(),
            shares.first.hits, shares.first.total, shares.second.hits, shares.second.total));
    report.notes.push_back(
        Format("the word with a sound said otherwise alone lowest of its sentence (by word "
               "score): %d of %d",
               changedWordLowest.hits, changedWordLowest.total));
    report.notes.push_back(
        Format("sounds of fast and slow native readings scoring 60 or more: %d of %d (%.1f %%)",
               nativeFastSlowPhones.hits, nativeFastSlowPhones.total, 100.0 * nativeFastSlowPhones.Value()));
    {
        // Count and phone are swapped so that a plain sort orders by count. Sorting through
        // reverse iterators puts the largest first, and ten are listed.
        std::vector<std::pair<int, std::string>> below(nativePhoneBelow60.size());
        std::transform(nativePhoneBelow60.begin(), nativePhoneBelow60.end(), below.begin(),
                       [](const auto& item) { return std::pair(item.second, item.first); });
        std::sort(below.rbegin(), below.rend());
        std::string most;
        for (std::size_t i = 0; i < below.size() && i < 10; ++i)
            most += Format(" %s %d", below[i].second.c_str(), below[i].first);
        report.notes.push_back("sounds of correct native readings below 60, by phone:" + most);
    }

    // A stricter look than the aim at 30, without a limit of its own.
    report.notes.push_back(Format("correct native readings with a word below 60: %d of %d", nativeWordBelow60,
                                  nativeCorrectCount));
    // Guards the division when there are no fast native readings. As an example, 30 words in 10
    // seconds give 180 words per minute.
    if (fastSeconds > 0)
        report.notes.push_back(
            Format("fast readings: about %.0f words per minute (silence at the ends included)",
                   fastWords / fastSeconds * 60.0));
    // Left out altogether when the corpus has no such readings, rather than showing 0 of 0.
    if (shortOut.total > 0)
        report.notes.push_back(
            Format("native readings with a word of one or two phones replaced (no aim): "
                   "that word 30 or more below the others' median %d of %d, alone lowest "
                   "%d of %d",
                   shortOut.hits, shortOut.total, shortLowest.hits, shortLowest.total));
    // Splits the two accented aims by source, so that a weak source is not hidden in the common
    // figure.
    for (const auto& [source, shares] : accentedBySource)
        report.notes.push_back(Format(
            "accented readings, %s: above the speaker's highest other sentence %d of %d, "
            "the replaced word alone lowest %d of %d",
            source.c_str(), shares.first.hits, shares.first.total, shares.second.hits, shares.second.total));
    for (const auto& [group, totals] : totalsByGroupVoice) {
        // The same 50 that the accented median is held to, applied here to single readings of each
        // group.
        const auto below = std::count_if(totals.begin(), totals.end(), [](double t) { return t < 50.0; });
        report.notes.push_back(Format("correct readings, %s: median %.1f, %zu readings, %td below 50",
                                      group.c_str(), Median(totals), totals.size(), below));
    }
    return report;
}

}  // namespace quillora::scorer::testing
