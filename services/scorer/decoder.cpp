#include "services/scorer/decoder.hpp"

#include <pocketsphinx.h>
#include <sphinxbase/err.h>
#include <sphinxbase/fsg_model.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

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

// Of the model's senones: how many belong to its context-independent phones (they come first),
// and which of those belong to silence and noise. Nothing when its definition is not of the kind
// PhoneModel reads.
ModelSenones ReadModelSenones(const std::filesystem::path& model) {
    ModelSenones out;
    const auto phones = PhoneModel::Read(model / "mdef", nullptr);
    if (!phones) return out;
    out.contextFree = phones->ContextFreeSenones();
    for (int p = 0; p < phones->Phones(); ++p)
        if (phones->Filler(p))
            for (const int senone : phones->ContextFree(p)) out.filler.push_back(senone);
    return out;
}

// Where the frames of kept senone scores start, in the library's format: a text head ending
// in "endhdr\n" that gives the number of senones, a byte-order word, then per frame the number
// of senones scored (all of them: every senone is computed) and their scores as costs, 0 for
// the frame's best senone. Null when the scores are not laid out like that.
std::optional<KeptLayout> ReadKeptLayout(std::string_view kept) {
    const std::size_t end = kept.find("\nendhdr\n");
    const std::size_t count = kept.find("\nn_sen ");
    if (end == std::string_view::npos || count == std::string_view::npos || count > end) return std::nullopt;
    KeptLayout layout;
    layout.senones = std::atoi(std::string(kept.substr(count + 7, 12)).c_str());
    layout.start = end + 8 + 4;
    if (layout.senones <= 0 || layout.start > kept.size() ||
        (kept.size() - layout.start) % layout.FrameBytes() != 0)
        return std::nullopt;
    for (std::size_t at = layout.start; at < kept.size(); at += layout.FrameBytes()) {
        std::int16_t scored = 0;
        std::memcpy(&scored, kept.data() + at, sizeof scored);
        if (scored != layout.senones) return std::nullopt;
    }
    return layout;
}

// Each frame's best score among the first `contextFree` senones, as a score (0 or below).
std::vector<std::int32_t> BestContextFreeScores(std::string_view kept, const KeptLayout& layout,
                                                int contextFree) {
    std::vector<std::int32_t> best;
    if (contextFree <= 0 || contextFree > layout.senones) return best;
    best.reserve((kept.size() - layout.start) / layout.FrameBytes());
    for (std::size_t at = layout.start; at < kept.size(); at += layout.FrameBytes()) {
        std::int32_t lowest = INT32_MAX;
        for (int k = 0; k < contextFree; ++k) {
            std::int16_t cost = 0;
            std::memcpy(&cost, kept.data() + at + KeptLayout::CostOffset(k), sizeof cost);
            lowest = std::min<std::int32_t>(lowest, cost);
        }
        best.push_back(-lowest);
    }
    return best;
}

// Adds `units` to the kept cost at `cost` (two bytes as the library wrote them), held within its
// range.
void AddToCost(char* cost, int units) {
    std::int16_t value = 0;
    std::memcpy(&value, cost, sizeof value);
    value = std::int16_t(std::clamp(int(value) + units, -32768, 32767));
    std::memcpy(cost, &value, sizeof value);
}

// Vowels, nasals, liquids and glides: what loud noise is not heard as (the free loop hears white
// noise as fricatives and stops).
bool IsSonorant(std::string_view phone) {
    static constexpr std::string_view Sonorants[] = {"AA", "AE", "AH", "AO", "AW", "AY", "EH", "ER",
                                                     "EY", "IH", "IY", "OW", "OY", "UH", "UW", "M",
                                                     "N",  "NG", "L",  "R",  "W",  "Y"};
    return std::find(std::begin(Sonorants), std::end(Sonorants), phone) != std::end(Sonorants);
}

// 1 for each frame of a sonorant phone of the free loop, else 0.
std::vector<std::uint8_t> SonorantFrames(const std::vector<Segment>& loop) {
    std::vector<std::uint8_t> frames;
    for (const Segment& phone : loop) {
        if (phone.filler || phone.firstFrame < 0 || phone.lastFrame < phone.firstFrame ||
            !IsSonorant(phone.label))
            continue;
        if (frames.size() <= std::size_t(phone.lastFrame)) frames.resize(std::size_t(phone.lastFrame) + 1, 0);
        std::fill(frames.begin() + phone.firstFrame, frames.begin() + phone.lastFrame + 1, std::uint8_t{1});
    }
    return frames;
}

// Adds `units` to the cost of each of the `fillers` senones on the frames marked in `marked`.
void RaiseFillers(std::span<char> kept, const KeptLayout& layout, std::span<const int> fillers,
                  std::span<const std::uint8_t> marked, int units) {
    std::size_t frame = 0;
    for (std::size_t at = layout.start; at + layout.FrameBytes() <= kept.size();
         at += layout.FrameBytes(), ++frame) {
        if (frame >= marked.size() || !marked[frame]) continue;
        for (const int k : fillers)
            if (k < layout.senones) AddToCost(kept.data() + at + KeptLayout::CostOffset(k), units);
    }
}

// Moves every kept senone score by a whole number of units from -units to units, in a fixed
// pattern of the seed.
void Perturb(std::span<char> kept, const KeptLayout& layout, std::uint32_t seed, int units) {
    std::uint32_t state = seed * 2654435761u;
    const auto choices = unsigned(2 * units + 1);
    for (std::size_t at = layout.start; at + layout.FrameBytes() <= kept.size(); at += layout.FrameBytes()) {
        for (int k = 0; k < layout.senones; ++k) {
            state = state * 1103515245u + 12345u;
            AddToCost(kept.data() + at + KeptLayout::CostOffset(k), int((state >> 16) % choices) - units);
        }
    }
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
        const std::string_view label = ps_seg_word(seg) ? ps_seg_word(seg) : "";
        segment.label = WithoutAlternativeMark(label);
        // "word(2)" is the word's second pronunciation.
        if (segment.label.size() + 2 < label.size())
            segment.pronunciation =
                std::max(0, std::atoi(std::string(label.substr(segment.label.size() + 1)).c_str()) - 1);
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
    ModelSenones senones;
};

std::unique_ptr<Decoder> Decoder::Create(const std::filesystem::path& acousticModel,
                                         const std::filesystem::path& means, double sharedSeconds,
                                         std::string* error) {
    // The library logs every utterance to standard error; the service keeps its own log.
    static std::once_flag quiet;
    std::call_once(quiet, [] { err_set_logfp(nullptr); });

    const std::string model = acousticModel.string();
    // The library ends the process on a parameter file it cannot open: checked first.
    std::error_code unreadable;
    if (!means.empty() && !std::filesystem::is_regular_file(means, unreadable)) {
        if (error) *error = "cannot read the acoustic model's means from " + means.string();
        return nullptr;
    }
    const std::string meansFile = means.string();
    // Noise removal is off: its noise estimate carries over from one utterance to the next,
    // so the same recording scored twice came out differently, and the free pass would hear
    // the audio through a noise estimate the forced pass had just adapted.
    cmd_ln_t* config =
        cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", model.c_str(), "-compallsen", "yes", "-remove_silence",
                    "no", "-remove_noise", "no", "-allphone_ci", "yes", "-bestpath", "no", "-beam", "1e-300",
                    "-pbeam", "1e-300", "-wbeam", "1e-300", "-maxhmmpf", "-1", "-pl_window", "0",
                    means.empty() ? nullptr : "-mean", meansFile.c_str(), nullptr);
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
    return std::make_unique<Decoder>(
        Handles{listener, aligner, config, sharedSeconds, ReadModelSenones(acousticModel)});
}

Decoder::Decoder(const Handles& handles)
    : listener_(handles.listener),
      aligner_(handles.aligner),
      config_(handles.config),
      sharedSeconds_(handles.sharedSeconds),
      acousticModel_(AcousticModelOf(handles.listener)),
      senones_(handles.senones) {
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
    keptLayout_.reset();
    frameScores_.clear();
    sonorantFrames_.clear();
}

SenoneFrames Decoder::KeptSenones() const {
    if (!keptScores_ || !keptLayout_) return {};
    const std::size_t frames = (keptSize_ - keptLayout_->start) / keptLayout_->FrameBytes();
    return SenoneFrames(keptScores_.get() + keptLayout_->start, int(frames), keptLayout_->FrameBytes(),
                        KeptLayout::CostOffset(0), keptLayout_->senones);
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
    auto segments = Segments(listener_);
    if (segments) sonorantFrames_ = SonorantFrames(*segments);
    if (stream && log && logSize > 0) {
        keptScores_.reset(log);
        keptSize_ = logSize;
        keptLayout_ = ReadKeptLayout(std::string_view(log, logSize));
        if (keptLayout_)
            frameScores_ =
                BestContextFreeScores(std::string_view(log, logSize), *keptLayout_, senones_.contextFree);
    } else {
        std::free(log);
    }
    return segments;
}

std::optional<std::vector<Segment>> Decoder::Align(const Grammar& grammar,
                                                   std::span<const std::int16_t> audio16k,
                                                   const Jitter& jitter, double fillerOverSonorantNats) {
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
        // The kept scores stay as they are for the next alignment: a changed one reads a copy.
        std::string copy;
        char* data = keptScores_.get();
        const int jitterUnits = jitter.seed != 0 ? int(std::lround(jitter.nats / natsPerUnit_)) : 0;
        const int fillerUnits =
            senones_.filler.empty() ? 0 : int(std::lround(fillerOverSonorantNats / natsPerUnit_));
        if ((jitterUnits > 0 || fillerUnits > 0) && keptLayout_) {
            copy.assign(keptScores_.get(), keptSize_);
            if (jitterUnits > 0) Perturb(copy, *keptLayout_, jitter.seed, jitterUnits);
            if (fillerUnits > 0)
                RaiseFillers(copy, *keptLayout_, senones_.filler, sonorantFrames_, fillerUnits);
            data = copy.data();
        }
        FILE* stream = fmemopen(data, keptSize_, "rb");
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
