#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "services/scorer/lexicon.hpp"

struct ps_decoder_s;
struct cmd_ln_s;

namespace quillora::scorer {

// One stretch of a decoding: a word of the alignment or a phone of the free loop.
struct Segment {
    std::string label;  // word (alternative marks like "(2)" removed) or phone
    int firstFrame = 0;
    int lastFrame = 0;  // inclusive; frames are 10 ms
    std::int32_t acousticScore = 0;
    bool filler = false;  // silence or noise
};

// A pocketsphinx decoder set up for pronunciation scoring. Not thread-safe: one user at a time
// (the scorer lends them out from a DecoderPool).
//
// Both passes run with every senone computed, so the forced and the free pass score each
// frame against the same normalisation and their acoustic scores can be subtracted. Beams
// are as wide as they go and the phone lookahead is off: the forced grammar is a single
// line of words, so pruning saves little, and any pruning at all loses the only path on
// some readings (1e-150 still failed on a clear synthetic sentence) and scores it 0.
class Decoder {
public:
    static std::unique_ptr<Decoder> Create(const std::filesystem::path& acousticModel, std::string* error);
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // Adds a word with its pronunciations unless the decoder knows it already.
    void Know(const Pronunciation& pronunciation);

    // Forced alignment of exactly `words` (each known), silence and noise allowed between
    // them. Null when no path through the sentence reaches the end of the audio.
    std::optional<std::vector<Segment>> Align(const std::vector<std::string>& words,
                                              std::span<const std::int16_t> audio16k);

    // The best unconstrained sequence of context-independent phones.
    std::optional<std::vector<Segment>> PhoneLoop(std::span<const std::int16_t> audio16k);

    // Nats per unit of acoustic score.
    double NatsPerScoreUnit() const { return natsPerUnit_; }

    struct Handles;  // only Create makes one
    explicit Decoder(const Handles& handles);

private:
    std::optional<std::vector<Segment>> Decode(std::span<const std::int16_t> audio16k);

    ps_decoder_s* decoder_;
    cmd_ln_s* config_;
    double natsPerUnit_ = 0.0;
    std::unordered_set<std::string> known_;
};

}  // namespace quillora::scorer
