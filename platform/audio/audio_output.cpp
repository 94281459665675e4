/*
 * Registers new sources and, with no device behind it, moves them along by the frame time; the
 * list holds weak references, so playing and counting first check that a source still lives.
 */
#include "platform/audio/audio_output.hpp"

#include <algorithm>

namespace quillora {

std::shared_ptr<SoundSource> AudioOutput::NewSource(const SoundSource* copyFrom) {
    auto source = SoundSource::Create();
    if (copyFrom != nullptr) source->CopySettingsFrom(*copyFrom);
    Register(source);
    return source;
}

void NullAudioOutput::Register(std::weak_ptr<SoundSource> source) {
    // Registered twice, a source would run at double speed.
    const bool known = std::any_of(sources_.begin(), sources_.end(), [&source](const auto& s) {
        // Neither side ordering before the other means both share one owner; this also works on
        // expired entries and needs no lock.
        return !s.owner_before(source) && !source.owner_before(s);
    });
    if (!known) sources_.push_back(std::move(source));
}

void NullAudioOutput::Update(float frameSeconds) {
    std::erase_if(sources_, [](const std::weak_ptr<SoundSource>& s) { return s.expired(); });
    for (const auto& weak : sources_) {
        // The lock holds the source alive until Advance returns, even if its last other owner lets
        // go meanwhile.
        if (auto source = weak.lock()) source->Advance(frameSeconds);
    }
}

bool NullAudioOutput::AnyPlaying() const {
    return std::any_of(sources_.begin(), sources_.end(), [](const std::weak_ptr<SoundSource>& s) {
        const auto source = s.lock();
        return source && source->IsPlaying();
    });
}

std::size_t NullAudioOutput::Registered() const {
    return static_cast<std::size_t>(
        std::count_if(sources_.begin(), sources_.end(), [](const auto& s) { return !s.expired(); }));
}

}  // namespace quillora
