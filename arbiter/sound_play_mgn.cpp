#include "arbiter/sound_play_mgn.hpp"

#include "platform/audio/sound_source.hpp"

namespace quillora {

std::weak_ptr<SoundSource> SoundPlayMgn::nowSource;
std::weak_ptr<SoundSource> SoundPlayMgn::lastSource;

void SoundPlayMgn::Update() {
    const auto last = lastSource.lock();
    const auto now = nowSource.lock();
    if (last && now && last != now) last->Stop();
}

void SoundPlayMgn::LateUpdate() {
    // An expired reference is none: lastSource then keeps what it had.
    if (auto now = nowSource.lock()) lastSource = now;
}

void SoundPlayMgn::SoundStop() {
    if (auto now = nowSource.lock()) now->Stop();
}

void SoundPlayMgn::ResetForTests() {
    nowSource.reset();
    lastSource.reset();
}

}  // namespace quillora
