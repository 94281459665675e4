#include "services/scorer/scorer.hpp"

#include <algorithm>
#include <thread>

#include "services/scorer/decoder.hpp"
#include "services/scorer/decoder_pool.hpp"
#include "services/scorer/goodness.hpp"
#include "services/scorer/lexicon.hpp"
#include "services/scorer/resample.hpp"
#include "services/scorer/sentence_words.hpp"

namespace quillora::scorer {

struct Scorer::Model {
    ScorerOptions options;
    std::shared_ptr<const Lexicon> lexicon;
    std::unique_ptr<DecoderPool> decoders;
};

namespace {

constexpr int DecoderRate = 16000;
constexpr int PaddingSamples = DecoderRate * 3 / 10;

// Near-silence of a fixed pattern around the recording: without it the first word starts in
// the very first frame and gets a bogus positive score. Fixed, so scoring stays repeatable.
std::vector<std::int16_t> PadForDecoder(std::vector<std::int16_t> audio) {
    std::vector<std::int16_t> padded;
    padded.reserve(audio.size() + 2 * PaddingSamples);
    std::uint32_t state = 12345;
    auto quiet = [&state] {
        state = state * 1103515245u + 12345u;
        return std::int16_t(int(state >> 16 & 3) % 3 - 1);
    };
    for (int i = 0; i < PaddingSamples; ++i) padded.push_back(quiet());
    padded.insert(padded.end(), audio.begin(), audio.end());
    for (int i = 0; i < PaddingSamples; ++i) padded.push_back(quiet());
    return padded;
}

}  // namespace

std::unique_ptr<Scorer> Scorer::Create(const ScorerOptions& options, std::string* error) {
    auto model = std::make_shared<Model>();
    model->options = options;
    model->lexicon = Lexicon::Load(options.dictionary, error);
    if (!model->lexicon) return nullptr;
    // The first decoder is made here so that a missing or broken model shows at start-up.
    std::unique_ptr<Decoder> first = Decoder::Create(options.acousticModel, error);
    if (!first) return nullptr;
    const unsigned poolSize =
        options.decoders > 0 ? options.decoders : std::max(1u, std::thread::hardware_concurrency());
    model->decoders = std::make_unique<DecoderPool>(options.acousticModel, poolSize, std::move(first));
    return std::make_unique<Scorer>(std::move(model));
}

Scorer::Scorer(std::shared_ptr<const Model> model) : model_(std::move(model)) {}

Scorer::~Scorer() = default;

std::size_t Scorer::DecoderPoolSize() const { return model_->decoders->Size(); }

std::size_t Scorer::DecodersCreated() const { return model_->decoders->Created(); }

ScoreResult Scorer::Score(std::span<const std::int16_t> samples, int sampleRate,
                          std::string_view text) const {
    ScoreResult result;
    const std::vector<SentenceWord> words = SentenceWords(text);
    for (const SentenceWord& word : words) result.words.push_back(word.written);
    result.wordScores.assign(words.size(), 0.0f);
    result.seconds = sampleRate > 0 ? double(samples.size()) / sampleRate : 0.0;
    if (words.empty() || samples.empty() || sampleRate <= 0) return result;

    // Borrowed only now: the checks above need no decoder and should not wait for one.
    const DecoderPool::Lease state = model_->decoders->Borrow();
    if (!state) return result;
    Decoder& decoder = *state->decoder;

    std::vector<std::string> names;
    std::vector<std::size_t> owner;
    for (std::size_t i = 0; i < words.size(); ++i) {
        for (const std::string& spoken : words[i].spoken) {
            auto known = state->nameOf.find(spoken);
            if (known == state->nameOf.end()) {
                const Pronunciation pronunciation = Pronounce(*model_->lexicon, spoken);
                decoder.Know(pronunciation);
                known = state->nameOf.emplace(spoken, pronunciation.word).first;
            }
            names.push_back(known->second);
            owner.push_back(i);
        }
    }

    const std::vector<std::int16_t> audio = PadForDecoder(Resample(samples, sampleRate, DecoderRate));
    const auto loop = decoder.PhoneLoop(audio);
    if (!loop) return result;
    std::vector<LoopPhone> phones;
    for (const Segment& segment : *loop) {
        phones.push_back({segment.firstFrame, segment.lastFrame, segment.acousticScore, segment.filler});
        result.speech = result.speech || !segment.filler;
    }
    if (!result.speech) return result;

    const auto forced = decoder.Align(names, audio);
    if (!forced) return result;
    std::vector<AlignedWord> aligned;
    for (const Segment& segment : *forced) {
        if (segment.filler) continue;
        // A path that gave up inside the sentence ends early or with other words.
        if (aligned.size() >= names.size() || segment.label != names[aligned.size()]) return result;
        aligned.push_back(
            {owner[aligned.size()], segment.firstFrame, segment.lastFrame, segment.acousticScore});
    }
    if (aligned.size() != names.size()) return result;
    result.aligned = true;

    const Goodness goodness = ScoreGoodness(aligned, phones, words.size(), decoder.NatsPerScoreUnit());
    result.wordScores = goodness.wordScores;
    result.score = goodness.total;
    return result;
}

}  // namespace quillora::scorer
