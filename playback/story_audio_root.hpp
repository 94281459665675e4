#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/component.hpp"
#include "platform/core/link.hpp"

namespace quillora {

class AudioClip;
class SoundSource;

// What the player reads of the follow-read driver (which stands on this folder, so the player
// knows it by this part only): the row numbers recorded in the run, in recording order. Row n's
// recording is the file n followed by "temp.wav" in the temporary cache directory.
class StoryRecordings {
public:
    virtual ~StoryRecordings() = default;
    std::vector<int> recordNum;
};

// The player of a follow-read or role-play run's recordings, on the result panel: loads them,
// keeps the one on the source and shows the counter n/total and the elapsed time.
class StoryAudioRoot : public ComponentOf<StoryAudioRoot> {
public:
    static constexpr std::string_view ComponentName = "StoryAudioRoot";

    std::vector<std::shared_ptr<AudioClip>> RecordList;
    std::shared_ptr<SoundSource> source;
    bool isAudioLoad = false;
    float audioTime = 0;
    float audioDuration = 0;
    Ref<StoryRecordings> RecordUI{this, "RecordUI"};
    Ref<Element> NumText{this, "NumText"};
    int nowSound = 0;
    Ref<Element> AudioSoundTime{this, "AudioSoundTime"};

    void Start() override;
    void Update() override;
    Task<> StartLoad();
    void LoadRcordSound();
    void NextSound();
    void LastSound();

    // "mm:ss" of a playback position, whole seconds; minutes keep counting past 59.
    static std::string ElapsedText(float seconds);

private:
    void ShowClip(int index);
    int load_ = 0;  // the newest load; an older one still reading gives way to it
};

// The play/pause button: plays or pauses the player's source; its picture follows the source.
class StoryAudioPlay : public ComponentOf<StoryAudioPlay> {
public:
    static constexpr std::string_view ComponentName = "StoryAudioPlay";

    Ref<StoryAudioRoot> audioCtrl{this, "audioCtrl"};
    Ref<Element> PlayAudioBtn{this, "PlayAudioBtn"};
    std::string PlayBtn;
    std::string PauseBtn;

    void playAudio();
    void Update() override;
};

// The time line: shows the position after all per-frame work, and seeks where the learner
// put TimelineCtrl.
class StoryAudioTimeLine : public ComponentOf<StoryAudioTimeLine> {
public:
    static constexpr std::string_view ComponentName = "StoryAudioTimeLine";

    Ref<StoryAudioRoot> audioCtrl{this, "audioCtrl"};
    Ref<Element> TimelineCtrl{this, "TimelineCtrl"};
    Ref<Element> Timeline{this, "Timeline"};
    Ref<Element> Playbar{this, "Playbar"};

    void seekTime();
    void LateUpdate() override;
};

}  // namespace quillora
