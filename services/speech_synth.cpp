/*
 * Turns UTF-8 text into mono 16-bit samples with one of three flite voices. The shared instance
 * registers the voices when it is first used and unregisters them when it is destroyed. Synthesize
 * folds the text to ASCII, then holds the mutex while it picks the voice, sets its pace, runs
 * flite and copies the wave out.
 */
#include "services/speech_synth.hpp"

#include <flite/flite.h>

#include "services/speech_text.hpp"

extern "C" {
// C linkage is needed for these names to match the functions in flite's C voice libraries.
cst_voice* register_cmu_us_slt(const char* voxdir);
cst_voice* register_cmu_us_rms(const char* voxdir);
cst_voice* register_cmu_us_awb(const char* voxdir);
void unregister_cmu_us_slt(cst_voice* voice);
void unregister_cmu_us_rms(cst_voice* voice);
void unregister_cmu_us_awb(cst_voice* voice);
}

namespace quillora::services {

SpeechSynth& SpeechSynth::Shared() {
    static SpeechSynth synth;
    return synth;
}

SpeechSynth::SpeechSynth() {
    flite_init();
    slt_ = register_cmu_us_slt(nullptr);
    rms_ = register_cmu_us_rms(nullptr);
    awb_ = register_cmu_us_awb(nullptr);
}

SpeechSynth::~SpeechSynth() {
    if (slt_) unregister_cmu_us_slt(slt_);
    if (rms_) unregister_cmu_us_rms(rms_);
    if (awb_) unregister_cmu_us_awb(awb_);
}

const std::vector<std::string>& SpeechSynth::VoiceNames() {
    static const std::vector<std::string> names{"slt", "rms", "awb"};
    return names;
}

bool SpeechSynth::KnownVoice(std::string_view name) {
    for (const auto& known : VoiceNames()) {
        if (known == name) return true;
    }
    return false;
}

std::optional<Pcm> SpeechSynth::Synthesize(std::string_view utf8Text, std::string_view voice,
                                           std::string* error, int pacePercent) {
    const std::string text = SpeechText(utf8Text);
    std::lock_guard lock(mutex_);
    // A voice whose registration gave null ends in the same error as an unknown name.
    cst_voice* chosen = voice == "slt" ? slt_ : voice == "rms" ? rms_ : voice == "awb" ? awb_ : nullptr;
    if (!chosen) {
        if (error) *error = "no voice \"" + std::string(voice) + "\"";
        return std::nullopt;
    }
    // The voice is shared: its pace is set for this reading and put back after it.
    const float pace = get_param_float(chosen->features, "duration_stretch", 1.0f);
    if (pacePercent != 100) {
        // A larger stretch makes longer sounds: a voice's own 1.1 at 140 percent becomes 1.54.
        feat_set_float(chosen->features, "duration_stretch", pace * static_cast<float>(pacePercent) / 100.0f);
    }
    cst_wave* wave = flite_text_to_wave(text.c_str(), chosen);
    // Put back before the wave is checked, so a failed synthesis does not leave the voice at the
    // wrong pace.
    if (pacePercent != 100) feat_set_float(chosen->features, "duration_stretch", pace);
    if (!wave) {
        if (error) *error = "synthesis failed";
        return std::nullopt;
    }
    Pcm pcm;
    pcm.sampleRate = wave->sample_rate;
    const int channels = wave->num_channels > 0 ? wave->num_channels : 1;
    pcm.samples.reserve(static_cast<std::size_t>(wave->num_samples));
    for (int i = 0; i < wave->num_samples; ++i) {
        // Channels are interleaved, and the first of each frame is kept: with two channels, i = 3
        // reads index 6.
        pcm.samples.push_back(wave->samples[static_cast<std::size_t>(i) * channels]);
    }
    // The samples are copied by now, so the wave is freed ahead of the checks and no return below
    // leaks it.
    delete_wave(wave);
    if (pcm.samples.empty() || pcm.sampleRate <= 0) {
        if (error) *error = "synthesis gave no audio";
        return std::nullopt;
    }
    return pcm;
}

}  // namespace quillora::services
