/*
 * Registers sources by hand and checks which of them still plays after the next frames. A
 * registration writes the static nowSource and starts the source; the engine is then stepped,
 * after which lastSource is expected to name that source and the one before it to be silent. Both
 * fields are static and outlive a scene, so the fixture resets them before and after each test.
 */
#include <gtest/gtest.h>

#include "arbiter/sound_play_mgn.hpp"
#include "platform/audio/audio_clip.hpp"
#include "platform/audio/audio_output.hpp"
#include "platform/audio/sound_source.hpp"
#include "platform/core/engine.hpp"
#include "tests/support/test_engine.hpp"

namespace quillora {
namespace {

using testing::TestEngine;

// The arbiter in a scene of its own, with sources of two seconds of silence.
struct Arbiter {
    Arbiter() : t(Services()) {
        SoundPlayMgn::ResetForTests();
        // Moves the null output on by each frame's time.
        t->AddClockHook([this] { audio.Update(t->Clock().FrameTime()); });
        t->RegisterScene("A", [this](Engine&, Element& root) {
            mgn = &root.AddChild("SoundPlayMgn").AddComponent<SoundPlayMgn>();
            for (const char* n : {"One", "Two"}) {
                Element& e = root.AddChild(n);
                // 16000 samples at 8000 a second must outlast the at most six frames a test steps,
                // so a silent source was stopped, not played out.
                e.AddSoundSource().SetClip(AudioClip::Create(n, 16000, 1, 8000));
            }
        });
        t->LoadScene("A");
    }
    ~Arbiter() { SoundPlayMgn::ResetForTests(); }
    EngineServices Services() {
        EngineServices s;
        s.audio = &audio;
        s.newSoundSource = [this](const SoundSource* from) { return audio.NewSource(from); };
        return s;
    }
    std::shared_ptr<SoundSource> Source(const char* name) { return t->Root().Find(name)->Sound(); }
    void Register(const std::shared_ptr<SoundSource>& s) {
        SoundPlayMgn::nowSource = s;
        s->Play();
    }

    // Must stay above t: Services() hands its address to the engine, which is then destroyed
    // first.
    NullAudioOutput audio;
    TestEngine t;
    SoundPlayMgn* mgn = nullptr;
};

TEST(SoundArbiter, ANewRegistrationStopsThePreviousSourceOnly) {
    Arbiter a;
    auto one = a.Source("One"), two = a.Source("Two");
    a.Register(one);
    // Gives the arbiter a frame with one as the current source before two replaces it.
    a.t.Step();
    a.Register(two);
    a.t.Step();
    EXPECT_FALSE(one->IsPlaying());
    EXPECT_TRUE(two->IsPlaying());
    EXPECT_EQ(SoundPlayMgn::lastSource.lock(), two);
}

TEST(SoundArbiter, ReplayingTheCurrentSourceIsNotInterrupted) {
    Arbiter a;
    auto one = a.Source("One");
    a.Register(one);
    a.t.Step(3);
    a.Register(one);
    a.t.Step(3);
    EXPECT_TRUE(one->IsPlaying());
}

TEST(SoundArbiter, UnregisteredSourcesAreNeverStopped) {
    Arbiter a;
    auto one = a.Source("One"), two = a.Source("Two");
    two->Play();  // like the lesson audio player: it never registers
    a.Register(one);
    a.t.Step(2);
    EXPECT_TRUE(two->IsPlaying());
    EXPECT_TRUE(one->IsPlaying());
}

TEST(SoundArbiter, SoundStopStopsTheCurrentSourceAndKeepsItRegistered) {
    Arbiter a;
    a.mgn->SoundStop();  // nothing registered: nothing happens
    auto one = a.Source("One");
    a.Register(one);
    a.t.Step();
    a.mgn->SoundStop();
    EXPECT_FALSE(one->IsPlaying());
    EXPECT_EQ(SoundPlayMgn::nowSource.lock(), one);
}

TEST(SoundArbiter, SourcesOfAnUnloadedSceneCountAsNone) {
    Arbiter a;
    // Passed as a temporary: a reference held here would keep the source alive past the reload,
    // and lastSource.lock() would still find it.
    a.Register(a.Source("One"));
    a.t.Step();
    a.t->LoadScene("A");
    a.t.Step();
    EXPECT_EQ(SoundPlayMgn::lastSource.lock(), nullptr);
    // The first registration in the new scene stops nothing and raises nothing.
    auto fresh = a.Source("Two");
    a.Register(fresh);
    a.t.Step(2);
    EXPECT_TRUE(fresh->IsPlaying());
}

}  // namespace
}  // namespace quillora
