#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillora::scorer {

struct ScorerOptions {
    // pocketsphinx's US English model as Debian installs it.
    std::filesystem::path acousticModel = QUILLORA_POCKETSPHINX_MODEL_DIR "/en-us/en-us";
    std::filesystem::path dictionary = QUILLORA_POCKETSPHINX_MODEL_DIR "/en-us/cmudict-en-us.dict";
    // The model's Gaussian means moved to 8 kHz speech, written at build time (narrowband.hpp);
    // empty: the model's own means.
    std::filesystem::path means = QUILLORA_SCORER_NARROWBAND_MEANS;
    // How many decoders may exist, and so how many scorings run at once; 0: one per core
    // (std::thread::hardware_concurrency(), at least 1).
    unsigned decoders = 0;
    // A recording up to this long (as given, before the decoder's padding) has its senone
    // scores computed once for all passes (about 1 MB a second kept while it is scored, twice
    // that while an alignment reads its copy): the recordings the scoring route accepts. Longer audio is
    // decoded again for one alignment, with the free loop's score spread evenly over each phone, so it scores
    // a little differently, and its phones are not scored (WordDetail).
    double sharedScoresSeconds = 60.0;
};

// What a scoring tells beyond the words' scores.
enum class ScoreDetail {
    None,
    Phones,  // each word's time in the recording and its phones' scores (ScoreResult::details)
};

// One phone of a word, as the dictionary spells it (ARPAbet without stress: "TH", "IH").
struct PhoneScore {
    std::string phone;
    float score = 0.0f;     // 0..100, one decimal
    double goodness = 0.0;  // what the score comes from: nats per frame, 0 at best (see phone_goodness.hpp)
};

// Where a word was said and how well each of its phones was. A word the alignment left out, or
// a recording that could not be aligned, has start == end (where the word would have been, 0 when
// nothing was aligned) and its first reading's phones at 0. `phones` is empty only for audio too
// long to have its senone scores kept (ScorerOptions::sharedScoresSeconds).
struct WordDetail {
    float start = 0.0f;  // seconds in the recording, two decimals
    float end = 0.0f;
    std::vector<PhoneScore> phones;
};

struct ScoreResult {
    float score = 0.0f;               // the sentence, 0..100
    std::vector<float> wordScores;    // one per word of the sentence, 0..100
    std::vector<std::string> words;   // those words as written
    bool aligned = false;             // the audio could be aligned with the sentence
    bool speech = false;              // the audio holds speech at all (0.1 s of it at least)
    double seconds = 0.0;             // length of the audio
    std::vector<WordDetail> details;  // with ScoreDetail::Phones one per word, else empty
};

// Scores how well a recording reads a sentence. The dictionary loads once, in Create. Score
// may be called from any number of threads at once: each call borrows one decoder of a
// bounded pool (ScorerOptions::decoders) and waits while all are busy. The same samples and
// text always give the same result, whichever decoder scores them and whatever it scored
// before.
class Scorer {
public:
    static std::unique_ptr<Scorer> Create(const ScorerOptions& options, std::string* error);
    ~Scorer();

    // The word scores and total are the same whatever the detail asked for.
    ScoreResult Score(std::span<const std::int16_t> samples, int sampleRate, std::string_view text,
                      ScoreDetail detail = ScoreDetail::None) const;

    // The pool's size, and how many decoders it has made so far (never more than the size).
    std::size_t DecoderPoolSize() const;
    std::size_t DecodersCreated() const;

    struct Model;
    explicit Scorer(std::shared_ptr<const Model> model);

private:
    std::shared_ptr<const Model> model_;
};

}  // namespace quillora::scorer
