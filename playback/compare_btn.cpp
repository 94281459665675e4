#include "playback/compare_btn.hpp"

#include "arbiter/sound_play_mgn.hpp"
#include "platform/audio/audio_clip.hpp"
#include "platform/audio/microphone.hpp"
#include "platform/audio/sound_source.hpp"
#include "platform/core/engine.hpp"
#include "playback/player_controls.hpp"
#include "ui/style.hpp"

namespace quillora {

namespace {
bool Recording(Engine& engine) { return engine.HasMic() && engine.Mic().IsRecording(); }
}  // namespace

// A copy made with its element compares nothing yet.
CompareBtn::CompareBtn(const CompareBtn& other)
    : ComponentOf(other), IdlePicture(other.IdlePicture), PlayingPicture(other.PlayingPicture) {}

void CompareBtn::Start() {
    source_ = Owner().Sound();
    ShowPicture();
}

bool CompareBtn::MayPlay() const {
    return source_ && SoundPlayMgn::nowSource.lock() == source_ && !Recording(TheEngine()) &&
           Owner().ActiveInTree();
}

bool CompareBtn::Holds() const { return MayPlay() && Sounds->CompareTake() == take_; }

void CompareBtn::Update() {
    // While the model is still being made the comparison holds no sound yet: it ends when its
    // panel goes or a recording starts. (Once it sounds, its own waits watch the rest, also
    // while the panel is hidden and this is not called.)
    if (phase_ == Phase::Preparing &&
        (!Owner().ActiveInTree() || Recording(TheEngine()) || Sounds->CompareTake() != take_))
        Stop();
    ShowPicture();
}

void CompareBtn::Tap() {
    if (Running()) return Stop();
    if (!source_) source_ = Owner().Sound();
    take_ = Sounds->CompareTake();
    if (!source_ || !take_) return;
    phase_ = Phase::Preparing;
    run_ = StartTask(Run());
    ShowPicture();
}

void CompareBtn::Stop() {
    CancelTask(std::exchange(run_, 0));
    End();
}

void CompareBtn::End() {
    // Only its own sound: a sound that took the arbiter from it plays on.
    if (source_ && source_->IsPlaying()) source_->Stop();
    phase_ = Phase::Idle;
    take_.reset();
    ShowPicture();
}

Task<> CompareBtn::Run() {
    const std::shared_ptr<SoundSource> before = SoundPlayMgn::nowSource.lock();
    const std::shared_ptr<AudioClip> model = co_await Sounds->CompareModel();
    // Made meanwhile, the model does not start over another sound that began since the tap.
    const std::shared_ptr<SoundSource> now = SoundPlayMgn::nowSource.lock();
    if (!model || phase_ != Phase::Preparing || Sounds->CompareTake() != take_ || Recording(TheEngine()) ||
        !Owner().ActiveInTree() || (now != before && now != source_)) {
        run_ = 0;
        co_return End();
    }
    source_->SetClip(model);
    SoundPlayMgn::nowSource = source_;
    source_->Play();
    phase_ = Phase::Model;
    // Whatever takes the sound's place (another player, a recording), the comparison ends; so
    // it does when its panel goes or shows another take.
    Completion modelDone{[this] { return !source_->IsPlaying() || !Holds(); }};
    co_await modelDone;
    if (Holds()) {
        phase_ = Phase::Pause;
        WaitSecondsOr paused{PauseSeconds, [this] { return !Holds(); }};
        co_await paused;
    }
    if (Holds()) {
        source_->SetClip(take_);
        source_->Play();
        phase_ = Phase::Take;
        Completion takeDone{[this] { return !source_->IsPlaying() || !Holds(); }};
        co_await takeDone;
    }
    run_ = 0;
    End();
}

CompareBtn& AddCompareBtn(Element& control, CompareSounds& sounds) {
    control.AddSoundSource();
    auto& compare = control.AddComponent<CompareBtn>();
    compare.Sounds = sounds;
    compare.IdlePicture = style::picture::Compare;
    compare.PlayingPicture = style::picture::CompareStop;
    control.OnTap(compare, &CompareBtn::Tap, "Tap");
    return compare;
}

void CompareBtn::ShowPicture() {
    const std::string& picture = Running() ? PlayingPicture : IdlePicture;
    if (!picture.empty()) ShowPlayerPicture(Owner(), picture);
}

}  // namespace quillora
