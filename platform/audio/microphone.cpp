/*
 * Turns clock time into samples written to a capture clip. Start makes the clip and notes the
 * clock; each later Update works out how many frames are due by now, asks Heard for the missing
 * ones and stores them. Heard gives zeros or a WAV file's samples, which Prepare has already
 * brought to the capture rate.
 */
#include "platform/audio/microphone.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

#include "platform/audio/resample.hpp"

namespace quillora {

std::shared_ptr<AudioClip> ClockedMicrophone::Start(bool loop, int lengthSec, int frequency) {
    // The product is checked in 64 bits because the int one below would overflow: 50000 s at 48000
    // Hz is 2.4 billion frames.
    if (lengthSec <= 0 || frequency <= 0 ||
        static_cast<std::int64_t>(lengthSec) * frequency > std::numeric_limits<int>::max()) {
        return nullptr;
    }
    auto clip = AudioClip::Create("Microphone", lengthSec * frequency, 1, frequency);
    // Returning before a member changes leaves a capture already running as it was.
    if (!clip) return nullptr;
    Prepare(frequency);
    clip_ = clip;
    loop_ = loop;
    recording_ = true;
    // Capture begins at the frame clock of the frame that asked for it.
    startedAt_ = now_;
    written_ = 0;
    return clip;
}

void ClockedMicrophone::End() { recording_ = false; }

int ClockedMicrophone::Position() const {
    if (!clip_) return 0;
    const std::int64_t length = clip_->Samples();
    if (length == 0) return 0;
    // With 48000 frames in the clip and 50000 written, a looping capture stands at 2000; without
    // looping the count stops at 48000, the full length.
    return static_cast<int>(loop_ ? written_ % length : std::min(written_, length));
}

void ClockedMicrophone::Update(double secondsSinceStart) {
    now_ = secondsSinceStart;
    if (!recording_ || !clip_) return;
    const std::int64_t length = clip_->Samples();
    // A tiny allowance so 30 frames of 1/30 s count as exactly one second of samples.
    auto target = static_cast<std::int64_t>(std::floor((now_ - startedAt_) * clip_->Frequency() + 1e-6));
    if (!loop_) target = std::min(target, length);
    if (target <= written_) return;

    // When looping, only the last lap can still be in the clip.
    std::int64_t from = std::max(written_, target - length);
    std::vector<float> chunk;
    while (from < target) {
        // Each pass stops at the clip's end. With length 100, written 90 and target 120, it fills
        // 10 frames at 90, then 20 at 0.
        const std::int64_t at = from % length;
        const std::int64_t count = std::min(target - from, length - at);
        chunk.resize(static_cast<std::size_t>(count));
        Heard(from, chunk);
        clip_->SetData(chunk, static_cast<int>(at));
        from += count;
    }
    written_ = target;
    if (!loop_ && written_ >= length) recording_ = false;  // the clip is full
}

void NoMicrophone::Heard(std::int64_t, std::span<float> out) const {
    std::fill(out.begin(), out.end(), 0.0f);
}

WavFileMicrophone::WavFileMicrophone(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error_ = "cannot open " + path.string();
        return;
    }
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    audio_ = ReadWav(bytes, &error_);
    if (!audio_) error_ = path.string() + ": " + error_;
}

WavFileMicrophone::WavFileMicrophone(WavData audio) : audio_(std::move(audio)) {}

void WavFileMicrophone::Prepare(int frequency) {
    if (!audio_ || preparedRate_ == frequency) return;
    prepared_ = Resample(MixToMono(audio_->samples, audio_->channels), audio_->frequency, frequency);
    preparedRate_ = frequency;
}

void WavFileMicrophone::Heard(std::int64_t from, std::span<float> out) const {
    // The file plays once; after its end the device hears silence.
    const auto size = static_cast<std::int64_t>(prepared_.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::int64_t at = from + static_cast<std::int64_t>(i);
        // With no readable file prepared_ stays empty, so every frame is silence.
        out[i] = at < size ? prepared_[static_cast<std::size_t>(at)] : 0.0f;
    }
}

}  // namespace quillora
