#include "services/scorer/scorer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <sstream>
#include <thread>
#include <unordered_map>

#include "services/scorer/decoder.hpp"
#include "services/scorer/decoder_pool.hpp"
#include "services/scorer/goodness.hpp"
#include "services/scorer/lexicon.hpp"
#include "services/scorer/phone_goodness.hpp"
#include "services/scorer/phone_model.hpp"
#include "services/scorer/resample.hpp"
#include "services/scorer/sentence_words.hpp"

namespace quillora::scorer {

struct Scorer::Model {
    ScorerOptions options;
    std::shared_ptr<const Lexicon> lexicon;
    std::shared_ptr<const PhoneModel> phones;  // null: phones are not scored
    std::unique_ptr<DecoderPool> decoders;
};

namespace {

constexpr int DecoderRate = 16000;
constexpr int PaddingSamples = DecoderRate * 3 / 10;
constexpr double PaddingSeconds = double(PaddingSamples) / DecoderRate;
constexpr double SecondsPerFrame = 0.01;  // the decoder's frame rate is 100 a second

// Near-silence of a fixed pattern around the recording: without it the first word starts in
// the very first frame and gets a bogus positive score. Fixed, so scoring stays repeatable.
std::vector<std::int16_t> PadForDecoder(const std::vector<std::int16_t>& audio) {
    std::vector<std::int16_t> padded;
    padded.reserve(audio.size() + std::size_t{2} * PaddingSamples);
    std::uint32_t state = 12345;
    auto quiet = [&state] {
        state = state * 1103515245u + 12345u;
        return std::int16_t(int(state >> 16 & 3) % 3 - 1);
    };
    for (int i = 0; i < PaddingSamples; ++i) padded.push_back(quiet());
    // The same near-silence under the recording: stretches of digital silence (exact zeros)
    // otherwise scored differently from the same audio with the least noise added.
    for (const std::int16_t sample : audio)
        padded.push_back(std::int16_t(std::clamp(int(sample) + quiet(), -32768, 32767)));
    for (int i = 0; i < PaddingSamples; ++i) padded.push_back(quiet());
    return padded;
}

// What leaving a word out costs the forced path, in nats: more than a word said badly loses
// (so a correct word is not dropped), less than squeezing an unsaid word in between its
// neighbours costs them. At 60, words of a strong accent were left out as often as the word
// read in their place ("tell", "sister" taken for silence), so that a word said badly scored
// the same 0 as a word not said at all; a word read as another still costs more than 100.
constexpr double LeaveOutCost = 100.0;

// Less speech than this in the whole recording, in 10 ms frames, is none: a click heard as one
// short phone could otherwise hold the first word of a sentence, said in the fewest frames its
// phones allow ("Good" in 9 frames over a single sample of 100 scored 27). No word is said in
// less than 0.1 s.
constexpr int MinSpeechFrames = 10;

// Silence between words could take over the part of a word that its phones fit worst, so that a
// word read as another was scored on its best part only ("city" for "village": the silence
// after it took the last 0.3 s of "village", and "city" scored 90.6). Silence and noise
// therefore cost this much more per frame, in nats, where the free loop hears a vowel, a nasal,
// a liquid or a glide. Not where it hears a fricative or a stop: loud noise is heard as those,
// and the words aligned over it would then fit the noise. At 2 to 4 nats the scores move alike;
// at 6 a word boundary of short words flips on inaudible changes again.
constexpr double FillerOverSonorantNats = 3.0;

// Where two word boundaries score nearly alike, the best path takes one or the other on an
// inaudible change of the recording, and a short word's score moved by 15 points or more.
// The scores are therefore the mean over the alignment and a few more made on the same senone
// scores, each moved by up to JitterNats either way in a fixed pattern (scoring stays
// repeatable), keeping the words the first alignment left out.
constexpr int Alignments = 4;
constexpr double JitterNats = 0.6;

// The forced pass's grammar: the sentence words in order, each in any of its readings, and
// each may be left out at a cost. A word left out scores 0; without the way round it, a
// word the learner did not say was squeezed in between its neighbours and took their frames,
// so that a correct neighbour scored 0 as well. Without `mayLeaveOut` only words without a
// reading are passed over (the search is then several times faster: the ways round every word
// make each word's end lead to every later one).
Grammar SentenceGrammar(const std::vector<std::vector<std::vector<std::string>>>& readings,
                        bool mayLeaveOut = true) {
    Grammar grammar;
    grammar.states = 1;
    int at = 0;
    for (const auto& word : readings) {
        const int next = grammar.states++;
        for (const auto& names : word) {
            int from = at;
            for (std::size_t k = 0; k < names.size(); ++k) {
                const int to = k + 1 == names.size() ? next : grammar.states++;
                grammar.arcs.push_back({from, to, names[k], 0.0});
                from = to;
            }
        }
        if (mayLeaveOut || word.empty())
            grammar.arcs.push_back({at, next, "", mayLeaveOut ? LeaveOutCost : 0.0});
        at = next;
    }
    grammar.last = at;
    return grammar;
}

// The spoken words of a forced path tied to their sentence words, each with its segment of the
// path (which pronunciation was heard).
struct SentenceAlignment {
    std::vector<AlignedWord> words;
    std::vector<Segment> segments;  // one per entry of `words`
};

// Which sentence word each word of the forced path belongs to. Null when the path does not
// read through the grammar (it gave up inside the sentence).
std::optional<SentenceAlignment> MatchToSentence(
    const std::vector<Segment>& path, const std::vector<std::vector<std::vector<std::string>>>& readings) {
    std::vector<const Segment*> heard;
    for (const Segment& segment : path)
        if (!segment.filler) heard.push_back(&segment);
    const std::size_t n = readings.size();
    const std::size_t m = heard.size();
    // reach[i][j]: the first i sentence words can account for the first j heard words; how[i][j]
    // the reading taken for word i - 1 (its number of words is the step back), -1 left out.
    std::vector<std::vector<char>> reach(n + 1, std::vector<char>(m + 1, 0));
    std::vector<std::vector<int>> how(n + 1, std::vector<int>(m + 1, -2));
    reach[0][0] = 1;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j <= m; ++j) {
            if (!reach[i][j]) continue;
            if (!reach[i + 1][j]) {
                reach[i + 1][j] = 1;
                how[i + 1][j] = -1;
            }
            for (std::size_t r = 0; r < readings[i].size(); ++r) {
                const auto& names = readings[i][r];
                if (j + names.size() > m || reach[i + 1][j + names.size()]) continue;
                bool same = true;
                for (std::size_t k = 0; k < names.size() && same; ++k) same = heard[j + k]->label == names[k];
                if (!same) continue;
                reach[i + 1][j + names.size()] = 1;
                how[i + 1][j + names.size()] = int(r);
            }
        }
    }
    if (!reach[n][m]) return std::nullopt;
    SentenceAlignment aligned;
    std::size_t j = m;
    for (std::size_t i = n; i > 0; --i) {
        const int r = how[i][j];
        if (r < 0) continue;
        const std::size_t count = readings[i - 1][std::size_t(r)].size();
        for (std::size_t k = count; k > 0; --k) {
            const Segment& segment = *heard[j - count + k - 1];
            aligned.words.push_back({i - 1, segment.firstFrame, segment.lastFrame, segment.acousticScore});
            aligned.segments.push_back(segment);
        }
        j -= count;
    }
    std::reverse(aligned.words.begin(), aligned.words.end());
    std::reverse(aligned.segments.begin(), aligned.segments.end());
    return aligned;
}

std::vector<std::string> SplitPhones(const std::string& phones) {
    std::vector<std::string> out;
    std::istringstream in(phones);
    for (std::string phone; in >> phone;) out.push_back(std::move(phone));
    return out;
}

float TwoDecimals(double value) { return float(std::round(value * 100.0) / 100.0); }

// Each word's phones of its first reading, none of them heard: the detail of a word that was not
// said, or of a recording that could not be aligned. `pronounce` gives a spoken word's first
// pronunciation.
template <typename Pronounce>
std::vector<WordDetail> UnsaidDetails(const std::vector<SentenceWord>& words, const Pronounce& pronounce) {
    std::vector<WordDetail> details(words.size());
    for (std::size_t i = 0; i < words.size(); ++i)
        for (const std::string& spoken : words[i].spoken)
            for (std::string& phone : SplitPhones(pronounce(spoken)))
                details[i].phones.push_back(
                    {std::move(phone), 0.0f, -std::numeric_limits<double>::infinity()});
    return details;
}

// Each sentence word's time in the recording, from where the alignment put it: a word left out
// gets the moment after the word before it (or before the word after it).
void WordTimes(const SentenceAlignment& alignment, ScoreResult& result) {
    const auto seconds = [&](int frame) {
        return TwoDecimals(std::clamp(frame * SecondsPerFrame - PaddingSeconds, 0.0, result.seconds));
    };
    std::vector<int> first(result.details.size(), -1);
    std::vector<int> last(result.details.size(), -1);
    for (const AlignedWord& word : alignment.words) {
        if (word.sentenceWord >= first.size()) continue;
        if (first[word.sentenceWord] < 0) first[word.sentenceWord] = word.firstFrame;
        last[word.sentenceWord] = word.lastFrame + 1;
    }
    for (std::size_t i = 0; i < result.details.size(); ++i) {
        if (first[i] >= 0) {
            result.details[i].start = seconds(first[i]);
            result.details[i].end = seconds(last[i]);
            continue;
        }
        int at = 0;
        for (std::size_t j = i; j-- > 0;)
            if (last[j] >= 0) {
                at = last[j];
                break;
            }
        if (at == 0)
            for (std::size_t j = i + 1; j < first.size(); ++j)
                if (first[j] >= 0) {
                    at = first[j];
                    break;
                }
        result.details[i].start = result.details[i].end = seconds(at);
    }
}

// The phones of a scoring: the words of each alignment, each in the reading it was heard in, judged
// phone by phone (phone_goodness.hpp) on the senone scores that alignment read, each phone as the
// triphone in its context against every speech phone of the model in the same context, and scored
// down like its word where the free loop hears the word as silence. Like the words' scores, a
// phone's is the mean over the alignments that heard its word in the same reading.
class PhoneDetail {
public:
    PhoneDetail(const PhoneModel* model, const Decoder& decoder, std::size_t sentenceWords)
        : model_(model),
          decoder_(decoder),
          natsPerUnit_(decoder.NatsPerScoreUnit()),
          sums_(sentenceWords),
          counts_(sentenceWords, 0) {
        if (!model_) return;
        for (int p = 0; p < model_->Phones(); ++p)
            if (model_->Filler(p))
                for (const int senone : model_->ContextFree(p)) pause_.push_back(senone);
    }

    // Whether phones can be judged at all (the model's phones were read and the senone scores of
    // the audio were kept).
    bool Measurable() const { return model_ && decoder_.KeptSenones().Frames() > 0 && !pause_.empty(); }

    // Adds one alignment, made with `jitter`: `phonesOfWord` names the phones of each of its spoken
    // words, `spoken` how far each sentence word counts as spoken in it.
    void Add(const SentenceAlignment& alignment, const std::vector<std::vector<std::string>>& phonesOfWord,
             std::span<const double> spoken, const Jitter& jitter) {
        SenoneFrames frames = decoder_.KeptSenones();
        if (jitter.seed != 0)
            frames = frames.Jittered(jitter.seed, int(std::lround(jitter.nats / natsPerUnit_)));
        std::vector<std::vector<int>> ids;
        for (const auto& names : phonesOfWord) {
            std::vector<int> word;
            for (const std::string& name : names) word.push_back(model_->Find(name));
            ids.push_back(std::move(word));
        }
        // A spoken word whose phones are not all the model's (none are expected) is left out of the
        // judging and keeps its phones at 0.
        std::vector<std::size_t> judged;
        for (std::size_t w = 0; w < ids.size() && w < alignment.words.size(); ++w)
            if (!ids[w].empty() && std::find(ids[w].begin(), ids[w].end(), -1) == ids[w].end())
                judged.push_back(w);
        std::vector<WordToJudge> words;
        for (std::size_t k = 0; k < judged.size(); ++k) {
            const std::size_t w = judged[k];
            const std::vector<int>* before = k > 0 && judged[k - 1] + 1 == w ? &ids[w - 1] : nullptr;
            const std::vector<int>* after =
                k + 1 < judged.size() && judged[k + 1] == w + 1 ? &ids[w + 1] : nullptr;
            words.push_back({alignment.words[w].firstFrame, alignment.words[w].lastFrame,
                             PhonesToJudge(ids[w], before, after)});
        }
        const auto judgement = JudgePhones(frames, words, pause_, natsPerUnit_);
        std::vector<const std::vector<double>*> goodness(alignment.words.size(), nullptr);
        for (std::size_t k = 0; k < judged.size(); ++k) goodness[judged[k]] = &judgement[k];

        std::vector<std::vector<PhoneScore>> heard(sums_.size());
        std::vector<char> seen(sums_.size(), 0);
        for (std::size_t w = 0; w < alignment.words.size() && w < phonesOfWord.size(); ++w) {
            const std::size_t i = alignment.words[w].sentenceWord;
            if (i >= sums_.size()) continue;
            seen[i] = 1;
            const double share = i < spoken.size() ? spoken[i] : 0.0;
            for (std::size_t p = 0; p < phonesOfWord[w].size(); ++p) {
                const double good =
                    goodness[w] ? (*goodness[w])[p] : -std::numeric_limits<double>::infinity();
                heard[i].push_back({phonesOfWord[w][p], float(PhoneScoreOfGoodness(good) * share), good});
            }
        }
        for (std::size_t i = 0; i < sums_.size(); ++i) {
            if (!seen[i]) continue;
            if (counts_[i] == 0) {
                sums_[i] = std::move(heard[i]);
                counts_[i] = 1;
                continue;
            }
            // Only an alignment that heard the word in the same phones (the same reading) counts.
            const bool same =
                std::equal(sums_[i].begin(), sums_[i].end(), heard[i].begin(), heard[i].end(),
                           [](const PhoneScore& x, const PhoneScore& y) { return x.phone == y.phone; });
            if (!same) continue;
            for (std::size_t p = 0; p < sums_[i].size(); ++p) {
                sums_[i][p].score += heard[i][p].score;
                sums_[i][p].goodness += heard[i][p].goodness;
            }
            ++counts_[i];
        }
    }

    // The averaged phones of each sentence word that was heard, into `details`.
    void Into(std::vector<WordDetail>& details) const {
        for (std::size_t i = 0; i < sums_.size() && i < details.size(); ++i) {
            if (counts_[i] == 0) continue;
            details[i].phones = sums_[i];
            for (PhoneScore& phone : details[i].phones) {
                phone.score = OneDecimal(double(phone.score) / counts_[i]);
                phone.goodness /= counts_[i];
            }
        }
    }

private:
    // A word's phones as triphones between their neighbours (across a word boundary, the phones of
    // the words next to it, pause or not; silence at a sentence's ends) with their rivals.
    std::vector<PhoneToJudge> PhonesToJudge(const std::vector<int>& phones, const std::vector<int>* before,
                                            const std::vector<int>* after) const {
        std::vector<PhoneToJudge> out;
        for (std::size_t p = 0; p < phones.size(); ++p) {
            const int left = p > 0 ? phones[p - 1] : before ? before->back() : model_->Silence();
            const int right = p + 1 < phones.size() ? phones[p + 1]
                              : after               ? after->front()
                                                    : model_->Silence();
            const WordPosition position = phones.size() == 1       ? WordPosition::Single
                                          : p == 0                 ? WordPosition::Begin
                                          : p + 1 == phones.size() ? WordPosition::End
                                                                   : WordPosition::Internal;
            PhoneToJudge phone;
            phone.states = model_->InContext(phones[p], left, right, position);
            for (int q = 0; q < model_->Phones(); ++q) {
                if (model_->Filler(q)) continue;
                phone.rivals.push_back(model_->InContext(q, left, right, position));
                phone.common.push_back(LearnersSayInstead(model_->Name(phones[p]), model_->Name(q)));
            }
            out.push_back(std::move(phone));
        }
        return out;
    }

    const PhoneModel* model_;
    const Decoder& decoder_;
    double natsPerUnit_;
    PhoneStates pause_;
    std::vector<std::vector<PhoneScore>> sums_;  // per sentence word: names, sums of scores and goodness
    std::vector<int> counts_;
};

}  // namespace

std::unique_ptr<Scorer> Scorer::Create(const ScorerOptions& options, std::string* error) {
    auto model = std::make_shared<Model>();
    model->options = options;
    model->lexicon = Lexicon::Load(options.dictionary, error);
    if (!model->lexicon) return nullptr;
    model->phones = PhoneModel::Read(options.acousticModel / "mdef", nullptr);
    // The limit is on the recording; the decoder sees it with the padding around it, so it
    // keeps the scores of the padded audio of any recording up to the limit (a recording just
    // under 60 s was otherwise decoded twice, slower and scored differently).
    const double sharedSeconds = options.sharedScoresSeconds > 0
                                     ? options.sharedScoresSeconds + 2.0 * PaddingSamples / DecoderRate
                                     : 0.0;
    // The first decoder is made here so that a missing or broken model shows at start-up.
    std::unique_ptr<Decoder> first =
        Decoder::Create(options.acousticModel, options.means, sharedSeconds, error);
    if (!first) return nullptr;
    const unsigned poolSize =
        options.decoders > 0 ? options.decoders : std::max(1u, std::thread::hardware_concurrency());
    model->decoders = std::make_unique<DecoderPool>(options.acousticModel, options.means, sharedSeconds,
                                                    poolSize, std::move(first));
    return std::make_unique<Scorer>(std::move(model));
}

Scorer::Scorer(std::shared_ptr<const Model> model) : model_(std::move(model)) {}

Scorer::~Scorer() = default;

std::size_t Scorer::DecoderPoolSize() const { return model_->decoders->Size(); }

std::size_t Scorer::DecodersCreated() const { return model_->decoders->Created(); }

ScoreResult Scorer::Score(std::span<const std::int16_t> samples, int sampleRate, std::string_view text,
                          ScoreDetail detail) const {
    ScoreResult result;
    const std::vector<SentenceWord> words = SentenceWords(text);
    for (const SentenceWord& word : words) result.words.push_back(word.written);
    result.wordScores.assign(words.size(), 0.0f);
    result.seconds = sampleRate > 0 ? double(samples.size()) / sampleRate : 0.0;
    const bool wantPhones = detail == ScoreDetail::Phones;
    if (words.empty() || samples.empty() || sampleRate <= 0) {
        if (wantPhones)
            result.details = UnsaidDetails(words, [&](const std::string& spoken) {
                return Pronounce(*model_->lexicon, spoken).phones.front();
            });
        return result;
    }

    // Borrowed only now: the checks above need no decoder and should not wait for one.
    const DecoderPool::Lease state = model_->decoders->Borrow();
    if (!state) return result;
    Decoder& decoder = *state->decoder;
    // The audio's kept scores go back with the decoder only as far as the pool: not with it.
    struct ForgetOnReturn {
        Decoder& decoder;
        ~ForgetOnReturn() { decoder.Forget(); }
    } forget{decoder};

    // Each sentence word in each of its readings, as the decoder's names of the spoken words.
    std::unordered_map<std::string, const KnownWord*> byName;
    auto know = [&](const std::string& spoken) -> const KnownWord& {
        auto known = state->known.find(spoken);
        if (known == state->known.end()) {
            const Pronunciation pronunciation = Pronounce(*model_->lexicon, spoken);
            decoder.Know(pronunciation);
            const std::string& first = pronunciation.phones.front();
            const auto phones = std::size_t(std::count(first.begin(), first.end(), ' ') + 1);
            known = state->known.emplace(spoken, KnownWord{pronunciation.word, phones, pronunciation.phones})
                        .first;
        }
        byName[known->second.name] = &known->second;
        return known->second;
    };
    std::vector<std::vector<std::vector<std::string>>> readings(words.size());
    std::vector<double> weights(words.size(), 1.0);
    for (std::size_t i = 0; i < words.size(); ++i) {
        for (std::size_t r = 0; r <= words[i].alternatives.size(); ++r) {
            const auto& spoken = r == 0 ? words[i].spoken : words[i].alternatives[r - 1];
            std::vector<std::string> names;
            for (const std::string& each : spoken) names.push_back(know(each).name);
            readings[i].push_back(std::move(names));
        }
        // A word weighs in the total by how long it is to say, not by how many frames the
        // alignment gave it: noise aligned to a sentence stretches one word over most of it.
        std::size_t phones = 0;
        for (const std::string& spoken : words[i].spoken) phones += know(spoken).phones;
        weights[i] = double(std::max<std::size_t>(phones, 1));
    }
    if (wantPhones)
        result.details = UnsaidDetails(
            words, [&](const std::string& spoken) { return know(spoken).pronunciations.front(); });

    const std::vector<std::int16_t> audio = PadForDecoder(ResamplePcm16(samples, sampleRate, DecoderRate));
    const auto loop = decoder.PhoneLoop(audio);
    if (!loop) return result;
    std::vector<LoopPhone> phones;
    int speechFrames = 0;
    for (const Segment& segment : *loop) {
        phones.push_back({segment.firstFrame, segment.lastFrame, segment.acousticScore, segment.filler});
        if (!segment.filler) speechFrames += segment.lastFrame - segment.firstFrame + 1;
    }
    result.speech = speechFrames >= MinSpeechFrames;
    if (!result.speech) return result;

    auto alignToSentence = [&](const std::vector<std::vector<std::vector<std::string>>>& said,
                               bool mayLeaveOut, const Jitter& jitter) -> std::optional<SentenceAlignment> {
        const auto forced =
            decoder.Align(SentenceGrammar(said, mayLeaveOut), audio, jitter, FillerOverSonorantNats);
        if (!forced) return std::nullopt;
        return MatchToSentence(*forced, said);
    };
    const std::optional<SentenceAlignment> aligned = alignToSentence(readings, true, {});
    if (!aligned) return result;
    result.aligned = true;
    Goodness goodness =
        ScoreGoodness(aligned->words, phones, weights, decoder.NatsPerScoreUnit(), decoder.FrameScores());

    // The phones each spoken word of an alignment was heard in: its pronunciation the path took.
    auto heardPhones = [&](const SentenceAlignment& alignment) {
        std::vector<std::vector<std::string>> out;
        for (const Segment& segment : alignment.segments) {
            const auto known = byName.find(segment.label);
            const KnownWord* word = known == byName.end() ? nullptr : known->second;
            const auto pronunciation = std::size_t(segment.pronunciation);
            out.push_back(word && pronunciation < word->pronunciations.size()
                              ? SplitPhones(word->pronunciations[pronunciation])
                              : std::vector<std::string>{});
        }
        return out;
    };
    std::optional<PhoneDetail> phoneDetail;
    if (wantPhones) {
        WordTimes(*aligned, result);
        phoneDetail.emplace(model_->phones.get(), decoder, words.size());
        if (phoneDetail->Measurable())
            phoneDetail->Add(*aligned, heardPhones(*aligned), goodness.wordSpoken, {});
    }
    if (decoder.CanJitter()) {
        // The jittered alignments read the same words: those left out stay out.
        std::vector<std::vector<std::vector<std::string>>> said(words.size());
        for (const AlignedWord& word : aligned->words) said[word.sentenceWord] = readings[word.sentenceWord];
        std::vector<double> wordSums(goodness.wordScores.begin(), goodness.wordScores.end());
        double totalSum = goodness.total;
        int alignments = 1;
        for (int k = 1; k < Alignments; ++k) {
            const auto jittered = alignToSentence(said, false, {std::uint32_t(k), JitterNats});
            if (!jittered) continue;
            const Goodness more = ScoreGoodness(jittered->words, phones, weights, decoder.NatsPerScoreUnit(),
                                                decoder.FrameScores());
            for (std::size_t i = 0; i < words.size(); ++i) wordSums[i] += more.wordScores[i];
            totalSum += more.total;
            ++alignments;
            if (phoneDetail && phoneDetail->Measurable())
                phoneDetail->Add(*jittered, heardPhones(*jittered), more.wordSpoken,
                                 {std::uint32_t(k), JitterNats});
        }
        for (std::size_t i = 0; i < words.size(); ++i)
            goodness.wordScores[i] = OneDecimal(wordSums[i] / alignments);
        goodness.total = OneDecimal(totalSum / alignments);
    }
    if (phoneDetail) {
        if (phoneDetail->Measurable()) {
            phoneDetail->Into(result.details);
        } else {
            for (WordDetail& word : result.details) word.phones.clear();
        }
    }
    result.wordScores = goodness.wordScores;
    result.score = goodness.total;
    return result;
}

}  // namespace quillora::scorer
