#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "services/scorer/lexicon.hpp"
#include "services/scorer/phone_goodness.hpp"

struct ps_decoder_s;
struct cmd_ln_s;

namespace quillora::scorer {

// Senone scores moved in a fixed pattern of `seed` (0: not moved) by up to `nats` either way.
struct Jitter {
    std::uint32_t seed = 0;
    double nats = 0.0;
};

// Where the frames of kept senone scores start and how many senones each frame holds.
struct KeptLayout {
    std::size_t start = 0;
    int senones = 0;
    // Where senone `k`'s cost lies in a frame: after the frame's count of senones, two bytes each.
    static std::size_t CostOffset(int k) { return 2 + 2 * std::size_t(k); }
    std::size_t FrameBytes() const { return CostOffset(senones); }
};

// Of a model's senones: the first `contextFree` belong to its context-independent phones;
// `filler` are those of its silence and noise phones.
struct ModelSenones {
    int contextFree = 0;
    std::vector<int> filler;
};

// One stretch of a decoding: a word of the alignment or a phone of the free loop.
struct Segment {
    std::string label;      // word (alternative marks like "(2)" removed) or phone
    int pronunciation = 0;  // which of the word's pronunciations: 0 the first, 1 for "(2)", …
    int firstFrame = 0;
    int lastFrame = 0;  // inclusive; frames are 10 ms
    std::int32_t acousticScore = 0;
    bool filler = false;  // silence or noise
};

// What the forced pass may hear: a graph of words from state 0 to state `last`. An arc
// with an empty word is passed without hearing anything. Silence and noise may come at any
// state. Costs are in nats of the path score (added to the acoustic score).
struct Grammar {
    struct Arc {
        int from = 0;
        int to = 0;
        std::string word;  // a known word, or empty
        double cost = 0.0;
    };
    int states = 1;
    int last = 0;
    std::vector<Arc> arcs;
};

// A pocketsphinx decoder set up for pronunciation scoring. Not thread-safe: one user at a time
// (the scorer lends them out from a DecoderPool).
//
// Both passes run with every senone computed, so the forced and the free pass score each
// frame against the same normalisation and their acoustic scores can be subtracted. Beams
// are as wide as they go and the phone lookahead is off: the forced grammar is a small graph,
// so pruning saves little, and any pruning at all loses the only path on some readings
// (1e-150 still failed on a clear synthetic sentence) and scores it 0.
//
// Computing every senone is nearly all of a pass's time, so the free pass keeps the senone
// scores it computed and the forced passes read them back instead (about 1 MB per second of
// audio, for audio up to ScorerOptions::sharedScoresSeconds long). The library cannot read such scores into a
// decoder that has itself decoded whole utterances (its frame index is sized for the first
// utterance only), so that is done by a second decoder of the same model that never hears
// audio itself.
class Decoder {
public:
    // Audio up to `sharedSeconds` long has its senone scores kept for Align. `means`, if not
    // empty, is read instead of the model's own Gaussian means (narrowband.hpp).
    static std::unique_ptr<Decoder> Create(const std::filesystem::path& acousticModel,
                                           const std::filesystem::path& means, double sharedSeconds,
                                           std::string* error);
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // Adds a word with its pronunciations unless the decoder knows it already.
    void Know(const Pronunciation& pronunciation);

    // The best unconstrained sequence of context-independent phones, remembering the audio's
    // senone scores for Align when it is short enough.
    std::optional<std::vector<Segment>> PhoneLoop(std::span<const std::int16_t> audio16k);

    // The best path through `grammar` (its words known) over the audio last given to
    // PhoneLoop, which is passed again for audio too long to have its scores kept. Null when
    // no path through the grammar reaches the end of the audio.
    //
    // With a jitter of a seed other than 0, the alignment reads the kept senone scores each
    // moved by up to `nats` either way in a fixed pattern of the seed (a stand-in for an
    // inaudible change of the recording); only when CanJitter(), else the jitter is ignored.
    //
    // With `fillerOverSonorantNats` above 0, silence and noise cost that much more per frame
    // where the free loop heard a vowel, a nasal, a liquid or a glide (read from the kept
    // senone scores: only when CanJitter()).
    std::optional<std::vector<Segment>> Align(const Grammar& grammar, std::span<const std::int16_t> audio16k,
                                              const Jitter& jitter = Jitter{},
                                              double fillerOverSonorantNats = 0.0);

    // Whether the senone scores of the audio last given to PhoneLoop are kept, so that Align
    // is cheap and can be jittered.
    bool CanJitter() const { return keptScores_ != nullptr && keptLayout_.has_value(); }

    // Each frame's best score among the context-independent phones' senones, in the units of
    // Segment::acousticScore (0 or below), over the audio last given to PhoneLoop. Empty when
    // its senone scores were not kept or the model's layout was not recognised.
    const std::vector<std::int32_t>& FrameScores() const { return frameScores_; }

    // The kept senone scores of the audio last given to PhoneLoop, valid until Forget or the next
    // PhoneLoop (no frames when they were not kept).
    SenoneFrames KeptSenones() const;

    // Lets the kept scores go (the decoder waits in the pool without them).
    void Forget();

    // Nats per unit of acoustic score.
    double NatsPerScoreUnit() const { return natsPerUnit_; }

    struct Handles;  // only Create makes one
    explicit Decoder(const Handles& handles);

private:
    ps_decoder_s* listener_;  // hears the audio: the free pass, and alignments of long audio
    ps_decoder_s* aligner_;   // aligns from kept senone scores only
    cmd_ln_s* config_;
    double sharedSeconds_ = 0.0;
    void* acousticModel_ = nullptr;  // the listener's, when its layout was recognised
    std::unique_ptr<char, decltype(&std::free)> keptScores_{nullptr, &std::free};  // the library's format
    std::size_t keptSize_ = 0;
    std::optional<KeptLayout> keptLayout_;
    ModelSenones senones_;
    std::vector<std::uint8_t> sonorantFrames_;  // 1 for each frame the free loop heard a sonorant in
    std::vector<std::int32_t> frameScores_;
    double natsPerUnit_ = 0.0;
    std::unordered_set<std::string> known_;
};

}  // namespace quillora::scorer
