#include "services/scorer/decoder.hpp"

#include <pocketsphinx.h>
#include <sphinxbase/err.h>
#include <sphinxbase/fsg_model.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

// The library's acoustic model can write the senone scores of an utterance to a stream, and
// ps_decode_senscr reads them back. Its header is not installed; this is its exported function.
extern "C" int acmod_set_senfh(void* acmod, FILE* senfh);

namespace quillora::scorer {
namespace {

constexpr const char* ForcedSearch = "forced";
constexpr const char* FreeSearch = "free";

bool IsFiller(std::string_view label) {
    return label.empty() || label.front() == '<' || label.front() == '[' || label.front() == '+' ||
           label == "SIL" || label == "(NULL)";
}

// The decoder's acoustic model. It is the third member of the decoder (after the settings and
// a reference count), and the model starts with the settings, the log tables, a list, and the
// front end and feature computers; all of these are checked against what the public functions
// return, so any other layout gives null and every pass computes its own senone scores.
void* AcousticModelOf(ps_decoder_t* decoder) {
    struct DecoderStart {
        cmd_ln_t* config;
        int refcount;
        void* acmod;
    };
    struct ModelStart {
        cmd_ln_t* config;
        logmath_t* logmath;
        void* strings;
        fe_t* frontEnd;
        feat_t* features;
    };
    void* acmod = nullptr;
    std::memcpy(&acmod, reinterpret_cast<const char*>(decoder) + offsetof(DecoderStart, acmod), sizeof acmod);
    if (!acmod) return nullptr;
    ModelStart start{};
    std::memcpy(&start, acmod, sizeof start);
    const bool recognised = start.config == ps_get_config(decoder) &&
                            start.logmath == ps_get_logmath(decoder) &&
                            start.frontEnd == ps_get_fe(decoder) && start.features == ps_get_feat(decoder);
    return recognised ? acmod : nullptr;
}

ps_decoder_t* NewDecoder(cmd_ln_t* config) {
    ps_decoder_t* decoder = ps_init(config);
    if (!decoder) return nullptr;
    // The free pass never changes, so it is set up once; the forced pass is rebuilt per sentence.
    if (ps_set_allphone(decoder, FreeSearch, nullptr) < 0 || ps_set_search(decoder, FreeSearch) < 0) {
        ps_free(decoder);
        return nullptr;
    }
    return decoder;
}

void FreeDecoder(ps_decoder_t* decoder) {
    if (!decoder) return;
    // The phone loop keeps the segments of its last utterance and its free does not release
    // them; an empty utterance through it makes that list empty first.
    if (ps_set_search(decoder, FreeSearch) == 0 && ps_start_utt(decoder) == 0) {
        ps_end_utt(decoder);
        std::int32_t best = 0;
        ps_get_hyp(decoder, &best);
    }
    ps_free(decoder);
}

std::optional<std::vector<Segment>> Segments(ps_decoder_t* decoder) {
    std::int32_t best = 0;
    if (!ps_get_hyp(decoder, &best)) return std::nullopt;
    std::vector<Segment> segments;
    for (ps_seg_t* seg = ps_seg_iter(decoder); seg; seg = ps_seg_next(seg)) {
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

// The whole utterance at once: the model normalises cepstra over the utterance, which also
// makes the result independent of whatever this decoder heard before.
std::optional<std::vector<Segment>> Hear(ps_decoder_t* decoder, std::span<const std::int16_t> audio16k) {
    if (ps_start_utt(decoder) < 0) return std::nullopt;
    ps_process_raw(decoder, audio16k.data(), audio16k.size(), FALSE, TRUE);
    ps_end_utt(decoder);
    return Segments(decoder);
}

}  // namespace

struct Decoder::Handles {
    ps_decoder_t* listener;
    ps_decoder_t* aligner;
    cmd_ln_t* config;
    double sharedSeconds;
};

std::unique_ptr<Decoder> Decoder::Create(const std::filesystem::path& acousticModel, double sharedSeconds,
                                         std::string* error) {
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
    ps_decoder_t* listener = NewDecoder(config);
    ps_decoder_t* aligner = listener ? NewDecoder(config) : nullptr;
    if (!aligner) {
        FreeDecoder(listener);
        cmd_ln_free_r(config);
        if (error) *error = "cannot load the acoustic model from " + model;
        return nullptr;
    }
    return std::make_unique<Decoder>(Handles{listener, aligner, config, sharedSeconds});
}

Decoder::Decoder(const Handles& handles)
    : listener_(handles.listener),
      aligner_(handles.aligner),
      config_(handles.config),
      sharedSeconds_(handles.sharedSeconds),
      acousticModel_(AcousticModelOf(handles.listener)) {
    logmath_t* logmath = ps_get_logmath(listener_);
    // Acoustic scores are kept in units of the log base, shifted down by ten bits.
    natsPerUnit_ = 1024.0 * std::log(logmath_get_base(logmath));
}

Decoder::~Decoder() {
    FreeDecoder(aligner_);
    FreeDecoder(listener_);
    cmd_ln_free_r(config_);
}

void Decoder::Know(const Pronunciation& pronunciation) {
    if (!known_.insert(pronunciation.word).second) return;
    for (std::size_t i = 0; i < pronunciation.phones.size(); ++i) {
        const std::string name =
            i == 0 ? pronunciation.word : pronunciation.word + "(" + std::to_string(i + 1) + ")";
        // Searches are rebuilt before each use, so no update of the active one is needed.
        for (ps_decoder_t* decoder : {listener_, aligner_})
            ps_add_word(decoder, name.c_str(), pronunciation.phones[i].c_str(), FALSE);
    }
}

void Decoder::Forget() {
    keptScores_.reset();
    keptSize_ = 0;
}

std::optional<std::vector<Segment>> Decoder::PhoneLoop(std::span<const std::int16_t> audio16k) {
    Forget();
    if (ps_set_search(listener_, FreeSearch) < 0 || ps_start_utt(listener_) < 0) return std::nullopt;
    char* log = nullptr;
    std::size_t logSize = 0;
    FILE* stream = nullptr;
    if (acousticModel_ && double(audio16k.size()) <= sharedSeconds_ * 16000.0) {
        // The model closes the stream when the utterance ends, which completes the buffer.
        stream = open_memstream(&log, &logSize);
        if (stream && acmod_set_senfh(acousticModel_, stream) < 0) {
            acmod_set_senfh(acousticModel_, nullptr);
            stream = nullptr;
        }
    }
    ps_process_raw(listener_, audio16k.data(), audio16k.size(), FALSE, TRUE);
    ps_end_utt(listener_);
    if (stream && log && logSize > 0) {
        keptScores_.reset(log);
        keptSize_ = logSize;
    } else {
        std::free(log);
    }
    return Segments(listener_);
}

std::optional<std::vector<Segment>> Decoder::Align(const Grammar& grammar,
                                                   std::span<const std::int16_t> audio16k) {
    ps_decoder_t* decoder = keptScores_ ? aligner_ : listener_;
    logmath_t* logmath = ps_get_logmath(decoder);
    const float languageWeight = float(cmd_ln_float_r(config_, "-lw"));
    fsg_model_t* fsg = fsg_model_init(ForcedSearch, logmath, languageWeight, grammar.states);
    fsg->start_state = 0;
    fsg->final_state = grammar.last;
    // A transition's log probability is in units of the log base; the search scales it down
    // to the units of its path scores as it does acoustic scores.
    const double logUnitsPerNat = 1024.0 / natsPerUnit_;
    for (const Grammar::Arc& arc : grammar.arcs) {
        const auto logProbability = std::int32_t(std::lround(-arc.cost * logUnitsPerNat));
        if (arc.word.empty()) {
            fsg_model_null_trans_add(fsg, arc.from, arc.to, logProbability);
        } else {
            fsg_model_trans_add(fsg, arc.from, arc.to, logProbability,
                                fsg_model_word_add(fsg, arc.word.c_str()));
        }
    }
    glist_t nulls = fsg_model_null_trans_closure(fsg, nullptr);
    glist_free(nulls);
    // Replacing the grammar of the active search would leave the decoder pointing at the
    // freed one, so the free search is active while the forced one is swapped.
    ps_set_search(decoder, FreeSearch);
    const int set = ps_set_fsg(decoder, ForcedSearch, fsg);
    fsg_model_free(fsg);  // the search holds its own reference
    if (set < 0 || ps_set_search(decoder, ForcedSearch) < 0) return std::nullopt;
    std::optional<std::vector<Segment>> segments;
    if (decoder == aligner_) {
        FILE* stream = fmemopen(keptScores_.get(), keptSize_, "rb");
        if (stream) {
            const int frames = ps_decode_senscr(aligner_, stream);
            std::fclose(stream);
            if (frames > 0) segments = Segments(aligner_);
        }
    } else {
        segments = Hear(listener_, audio16k);
    }
    ps_set_search(decoder, FreeSearch);
    return segments;
}

}  // namespace quillora::scorer
