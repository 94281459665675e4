#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/audio/mp3_decoder.hpp"
#include "platform/core/component.hpp"

namespace quillora {

class AudioClip;
class Engine;

// Plays short clips by their address (a word, its example, a phrase) on the sound source of its
// own element. It registers with the sound arbiter like a sentence row, so a row's audio and a
// word's never play over each other. The last few clips stay decoded: a word heard again is
// not downloaded again. A new clip asked for while one downloads replaces it.
class ClipPlayer : public ComponentOf<ClipPlayer> {
public:
    static constexpr std::string_view ComponentName = "ClipPlayer";
    // A word or an example is said in seconds: a longer clip is refused before it is decoded.
    static constexpr double MaxClipSeconds = 60;
    static constexpr std::size_t KeptClips = 8;

    enum class State { Idle, Loading, Playing, Failed };

    void Play(std::string address);
    void Stop();
    State Now() const;
    // The address asked for last.
    const std::string& Address() const { return address_; }

private:
    Task<> Load(std::string address);
    void PlayClip(const std::shared_ptr<AudioClip>& clip);
    std::deque<std::pair<std::string, std::shared_ptr<AudioClip>>> kept_;
    std::optional<TaskId> loading_;
    std::string address_;
    bool failed_ = false;
};

}  // namespace quillora
