#include "services/scorer/decoder.hpp"

#include <pocketsphinx.h>
#include <sphinxbase/err.h>
#include <sphinxbase/fsg_model.h>

#include <cmath>
#include <mutex>

namespace quillora::scorer {
namespace {

constexpr const char* ForcedSearch = "forced";
constexpr const char* FreeSearch = "free";

bool IsFiller(std::string_view label) {
    return label.empty() || label.front() == '<' || label.front() == '[' || label.front() == '+' ||
           label == "SIL" || label == "(NULL)";
}

}  // namespace

struct Decoder::Handles {
    ps_decoder_t* decoder;
    cmd_ln_t* config;
};

std::unique_ptr<Decoder> Decoder::Create(const std::filesystem::path& acousticModel, std::string* error) {
    // The library logs every utterance to standard error; the service keeps its own log.
    static std::once_flag quiet;
    std::call_once(quiet, [] { err_set_logfp(nullptr); });

    const std::string model = acousticModel.string();
    // Noise removal is off: its noise estimate carries over from one utterance to the next,
    // so the same recording scored twice came out differently, and the free pass would hear
    // the audio through a noise estimate the forced pass had just adapted.
    cmd_ln_t* config =
        cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", model.c_str(), "-compallsen", "yes", "-remove_silence",
                    "no", "-remove_noise", "no", "-allphone_ci", "yes", "-bestpath", "no", "-beam", "1e-300",
                    "-pbeam", "1e-300", "-wbeam", "1e-300", "-maxhmmpf", "-1", "-pl_window", "0", nullptr);
    if (!config) {
        if (error) *error = "the speech decoder refused its settings";
        return nullptr;
    }
    ps_decoder_t* decoder = ps_init(config);
    if (!decoder) {
        cmd_ln_free_r(config);
        if (error) *error = "cannot load the acoustic model from " + model;
        return nullptr;
    }
    // The free pass never changes, so it is set up once; the forced pass is rebuilt per sentence.
    if (ps_set_allphone(decoder, FreeSearch, nullptr) < 0 || ps_set_search(decoder, FreeSearch) < 0) {
        ps_free(decoder);
        cmd_ln_free_r(config);
        if (error) *error = "cannot set up the phone loop";
        return nullptr;
    }
    return std::make_unique<Decoder>(Handles{decoder, config});
}

Decoder::Decoder(const Handles& handles) : decoder_(handles.decoder), config_(handles.config) {
    logmath_t* logmath = ps_get_logmath(decoder_);
    // Acoustic scores are kept in units of the log base, shifted down by ten bits.
    natsPerUnit_ = 1024.0 * std::log(logmath_get_base(logmath));
}

Decoder::~Decoder() {
    // The phone loop keeps the segments of its last utterance and its free does not release
    // them; an empty utterance through it makes that list empty first.
    if (ps_set_search(decoder_, FreeSearch) == 0 && ps_start_utt(decoder_) == 0) {
        ps_end_utt(decoder_);
        std::int32_t best = 0;
        ps_get_hyp(decoder_, &best);
    }
    ps_free(decoder_);
    cmd_ln_free_r(config_);
}

void Decoder::Know(const Pronunciation& pronunciation) {
    if (!known_.insert(pronunciation.word).second) return;
    for (std::size_t i = 0; i < pronunciation.phones.size(); ++i) {
        const std::string name =
            i == 0 ? pronunciation.word : pronunciation.word + "(" + std::to_string(i + 1) + ")";
        // Searches are rebuilt before each use, so no update of the active one is needed.
        ps_add_word(decoder_, name.c_str(), pronunciation.phones[i].c_str(), FALSE);
    }
}

std::optional<std::vector<Segment>> Decoder::Align(const std::vector<std::string>& words,
                                                   std::span<const std::int16_t> audio16k) {
    const auto states = std::int32_t(words.size() + 1);
    const float languageWeight = float(cmd_ln_float_r(config_, "-lw"));
    fsg_model_t* grammar = fsg_model_init(ForcedSearch, ps_get_logmath(decoder_), languageWeight, states);
    grammar->start_state = 0;
    grammar->final_state = states - 1;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::int32_t word = fsg_model_word_add(grammar, words[i].c_str());
        fsg_model_trans_add(grammar, std::int32_t(i), std::int32_t(i + 1), 0, word);
    }
    // Replacing the grammar of the active search would leave the decoder pointing at the
    // freed one, so the free search is active while the forced one is swapped.
    ps_set_search(decoder_, FreeSearch);
    const int set = ps_set_fsg(decoder_, ForcedSearch, grammar);
    fsg_model_free(grammar);  // the search holds its own reference
    if (set < 0 || ps_set_search(decoder_, ForcedSearch) < 0) return std::nullopt;
    auto segments = Decode(audio16k);
    ps_set_search(decoder_, FreeSearch);
    return segments;
}

std::optional<std::vector<Segment>> Decoder::PhoneLoop(std::span<const std::int16_t> audio16k) {
    if (ps_set_search(decoder_, FreeSearch) < 0) return std::nullopt;
    return Decode(audio16k);
}

std::optional<std::vector<Segment>> Decoder::Decode(std::span<const std::int16_t> audio16k) {
    if (ps_start_utt(decoder_) < 0) return std::nullopt;
    // The whole utterance at once: the model normalises cepstra over the utterance, which
    // also makes the result independent of whatever this decoder heard before.
    ps_process_raw(decoder_, audio16k.data(), audio16k.size(), FALSE, TRUE);
    ps_end_utt(decoder_);
    std::int32_t best = 0;
    if (!ps_get_hyp(decoder_, &best)) return std::nullopt;
    std::vector<Segment> segments;
    for (ps_seg_t* seg = ps_seg_iter(decoder_); seg; seg = ps_seg_next(seg)) {
        Segment segment;
        const char* label = ps_seg_word(seg);
        segment.label = WithoutAlternativeMark(label ? label : "");
        segment.filler = IsFiller(segment.label);
        ps_seg_frames(seg, &segment.firstFrame, &segment.lastFrame);
        std::int32_t languageScore = 0;
        std::int32_t backoff = 0;
        ps_seg_prob(seg, &segment.acousticScore, &languageScore, &backoff);
        segments.push_back(std::move(segment));
    }
    return segments;
}

}  // namespace quillora::scorer
