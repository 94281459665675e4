/*
 * Finds how many samples a spoken segment takes and where the voice sounds in them, and turns a
 * job's list of such lengths into millisecond times within its joined file. Of answers from one
 * in-memory map, which LoadTable fills from tab-separated text and Table writes out in the same
 * form; a key not found there is synthesised, measured and added. The mutex guards the map, the
 * counter and the built-table flag, and is not held while a table is read or speech is
 * synthesised. IgnoreBuiltTable has an effect only before the first LoadBuiltTable.
 */
#include "services/speech_lengths.hpp"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

#include "services/learner_store.hpp"
#include "services/speech_synth.hpp"

namespace quillora::services {
namespace {

template <class T>
bool ParseNumber(std::string_view text, T& value) {
    // The whole field must be the number: "12x", an empty field and a value too large for T are
    // refused.
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && ptr == text.data() + text.size();
}

// Near silence: about 1 % of full scale. What the voice fades in and out with stays inside.
constexpr int kSilence = 300;
constexpr std::int64_t kMarginMs = 20;

// Adding half the rate rounds to the nearest millisecond: at 16000 Hz, 23 samples (1.44 ms) give 1
// and 24 samples (1.5 ms) give 2.
std::int64_t MsOfSamples(std::int64_t samples, int rate) { return (samples * 1000 + rate / 2) / rate; }

}  // namespace

SpeechLength MeasureSpeech(const std::vector<std::int16_t>& samples, int rate) {
    // Starts as the full range, which is also the answer for a reading without a loud sample.
    SpeechLength length{static_cast<std::int64_t>(samples.size()), rate, 0,
                        static_cast<std::int64_t>(samples.size())};
    const auto loud = [](std::int16_t s) { return s > kSilence || s < -kSilence; };
    const auto first = std::find_if(samples.begin(), samples.end(), loud);
    if (first == samples.end()) return length;  // silence throughout: all of it
    const auto last = std::find_if(samples.rbegin(), samples.rend(), loud);
    const std::int64_t margin = SamplesOfMs(kMarginMs, rate);
    // The margin is clamped so that the range stays inside the reading. At 16000 Hz it is 320
    // samples: a first loud sample at 3200 gives a begin of 2880.
    length.speechBegin = std::max<std::int64_t>(0, (first - samples.begin()) - margin);
    // `last` is a reverse iterator, so rend() - last counts the samples up to and including the
    // last loud one, which makes an exclusive end: index 8000 gives 8001, and 8321 with the
    // margin.
    length.speechEnd = std::min(length.samples, (samples.rend() - last) + margin);
    return length;
}

std::vector<SegmentTime> SegmentTimes(const MediaJob& job, const std::vector<SpeechLength>& lengths) {
    std::vector<SegmentTime> times;
    if (lengths.empty() || lengths.front().rate <= 0) return times;
    const int rate = lengths.front().rate;
    // In samples, as the file is laid down, so rounding never adds up along it.
    std::int64_t at = SamplesOfMs(kMediaLeadInMs, rate);
    // The shorter of the two lists ends the loop, so the result can hold fewer times than the job
    // has segments.
    for (std::size_t i = 0; i < job.segments.size() && i < lengths.size(); ++i) {
        if (i > 0) at += SamplesOfMs(job.pauseMs, rate);
        times.push_back(
            {MsOfSamples(at + lengths[i].speechBegin, rate), MsOfSamples(at + lengths[i].speechEnd, rate)});
        // Steps over the full reading with its silent ends, not just the voiced part, because the
        // next segment starts after them.
        at += lengths[i].samples;
    }
    return times;
}

SpeechLengths& SpeechLengths::Shared() {
    static SpeechLengths lengths;
    return lengths;
}

std::string SpeechLengths::Key(const SpeechSegment& segment) {
    return HexOf(Sha256(segment.voice + "\t" + std::to_string(segment.pacePercent) + "\t" + segment.text));
}

bool SpeechLengths::LoadTable(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::map<std::string, SpeechLength, std::less<>> read;
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string_view> fields;
        for (std::string_view rest = line;;) {
            const std::size_t tab = rest.find('\t');
            // Without a further tab, substr takes the whole rest, so the last field is stored
            // before the loop ends.
            fields.push_back(rest.substr(0, tab));
            if (tab == std::string_view::npos) break;
            rest.remove_prefix(tab + 1);
        }
        SpeechLength length;
        // Of the key only the length is checked, 64 being a SHA-256 in hex. The numbers must
        // satisfy 0 <= begin < end <= samples.
        if (fields.size() != 5 || fields[0].size() != 64 || !ParseNumber(fields[1], length.samples) ||
            !ParseNumber(fields[2], length.rate) || !ParseNumber(fields[3], length.speechBegin) ||
            !ParseNumber(fields[4], length.speechEnd) || length.samples <= 0 || length.rate <= 0 ||
            length.speechBegin < 0 || length.speechEnd <= length.speechBegin ||
            length.speechEnd > length.samples)
            continue;
        read.emplace(std::string(fields[0]), length);
    }
    // Reaching the end of the file is not bad(); a read error is, and then the lines gathered so
    // far are dropped.
    if (in.bad()) return false;
    std::lock_guard lock(mutex_);
    // merge keeps the entry already in known_ when a key is in both.
    known_.merge(read);
    return true;
}

void SpeechLengths::LoadBuiltTable() {
#ifdef QUILLORA_BUILT_SPEECH_LENGTHS
    {
        std::lock_guard lock(mutex_);
        // The lock ends with this block because LoadTable takes the same mutex, which is not
        // recursive. The flag is set before loading, so a failed load is not tried again.
        if (builtTableLoaded_) return;
        builtTableLoaded_ = true;
    }
    LoadTable(QUILLORA_BUILT_SPEECH_LENGTHS);
#endif
}

void SpeechLengths::IgnoreBuiltTable() {
    std::lock_guard lock(mutex_);
    builtTableLoaded_ = true;
}

std::optional<SpeechLength> SpeechLengths::Of(const SpeechSegment& segment, std::string* error) {
    const std::string key = Key(segment);
    {
        std::lock_guard lock(mutex_);
        if (const auto it = known_.find(key); it != known_.end()) return it->second;
    }
    const auto pcm =
        SpeechSynth::Shared().Synthesize(segment.text, segment.voice, error, segment.pacePercent);
    // A failure is not remembered: the next call for this segment synthesises again.
    if (!pcm) return std::nullopt;
    const SpeechLength length = MeasureSpeech(pcm->samples, pcm->sampleRate);
    std::lock_guard lock(mutex_);
    // Two threads can miss the same key at once and both synthesise it; emplace keeps the first
    // result, while the counter counts both runs.
    known_.emplace(key, length);
    ++synthesised_;
    return length;
}

std::string SpeechLengths::Table() const {
    std::lock_guard lock(mutex_);
    std::ostringstream out;
    // The map is ordered by key, so the same entries give the same text whatever order they were
    // added in.
    for (const auto& [key, length] : known_) {
        out << key << '\t' << length.samples << '\t' << length.rate << '\t' << length.speechBegin << '\t'
            << length.speechEnd << '\n';
    }
    return out.str();
}

std::size_t SpeechLengths::Synthesised() const {
    std::lock_guard lock(mutex_);
    return synthesised_;
}

}  // namespace quillora::services
