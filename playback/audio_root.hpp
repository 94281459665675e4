#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/core/component.hpp"
#include "platform/core/link.hpp"
#include "platform/http/http.hpp"

namespace quillora {

class SoundSource;
struct HttpResponse;

// The lesson module's whole audio: downloads it when the learner asks, plays it on the sound
// source of its own element and publishes the position and the length every frame. It neither
// registers with the sound arbiter nor is stopped by it.
class AudioRoot : public ComponentOf<AudioRoot> {
public:
    static constexpr std::string_view ComponentName = "AudioRoot";

    // What is appended to the module's audio address, also after a query of its own.
    static constexpr std::string_view AddressSuffix = "?temp=temp.mp3";
    // A lesson's audio is a reading of its text: a longer stream is refused before it is
    // decoded (it would take hundreds of megabytes in memory), and the player stays as it was.
    static constexpr double MaxClipSeconds = 20 * 60;
    static constexpr std::size_t MaxReplyBytes = ReplyCaps::LessonMedia;

    // The module's audio address as the lesson gave it; none (or empty) while the lesson has
    // not arrived or its module has no audio.
    std::optional<std::string> ModuleAudio;
    std::shared_ptr<SoundSource> source;
    bool isAudioLoad = false;
    float audioTime = 0;
    float audioDuration = 0;

    // The lesson's module has arrived: the address of its audio (the scene connects it).
    void SetModuleAudio(std::optional<std::string> address) { ModuleAudio = std::move(address); }
    bool HasModuleAudio() const { return ModuleAudio && !ModuleAudio->empty(); }
    // Starts a new download every time (a control of the scene).
    void SetAudioMgn();
    Task<> LoadAudioMgn();
    // The card is open again: a clip that arrived while it was closed starts now.
    void CardOpened();
    void Update() override;

    // The address fetched for a module audio address.
    static std::string AudioAddress(const std::string& moduleAudio);

private:
    bool waitsForCard_ = false;
};

// The play/pause button: its picture follows the source while the audio is loaded.
class AudioPlay : public ComponentOf<AudioPlay> {
public:
    static constexpr std::string_view ComponentName = "AudioPlay";

    Ref<AudioRoot> audioCtrl{this, "audioCtrl"};
    Ref<Element> PlayAudioBtn{this, "PlayAudioBtn"};
    std::string PlayBtn;
    std::string PauseBtn;

    void playAudio();
    void Update() override;
};

// The time line: shows the position after all per-frame work, and seeks to whole seconds where
// the learner put TimelineCtrl.
class AudioSeek : public ComponentOf<AudioSeek> {
public:
    static constexpr std::string_view ComponentName = "AudioSeek";

    Ref<AudioRoot> audioCtrl{this, "audioCtrl"};
    Ref<Element> TimelineCtrl{this, "TimelineCtrl"};
    Ref<Element> Timeline{this, "Timeline"};
    Ref<Element> Playbar{this, "Playbar"};

    void seekTime();
    void LateUpdate() override;
};

}  // namespace quillora
