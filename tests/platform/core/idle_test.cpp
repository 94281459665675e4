// What the desktop needs to redraw only on change and to sleep while nothing moves.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "platform/audio/audio_output.hpp"
#include "platform/audio/microphone.hpp"
#include "platform/audio/sound_source.hpp"
#include "platform/core/engine.hpp"
#include "tests/support/test_engine.hpp"

namespace quillora {
namespace {

using testing::TestEngine;

// Infinity equals itself, so the tests can compare against it exactly.
constexpr double Never = std::numeric_limits<double>::infinity();

// Set seconds and everyFrame before the first frame, because the task starts there and picks its
// way of waiting at once.
struct Waiter : ComponentOf<Waiter> {
    static constexpr std::string_view ComponentName = "Waiter";
    double seconds = 0;
    bool everyFrame = false;
    // Counts finished waits. It stays 0 with everyFrame set, as that loop has no end.
    int woke = 0;
    void Start() override { StartTask(Run()); }
    Task<> Run() {
        if (everyFrame) {
            while (true) co_await NextFrame{};
        }
        co_await WaitSeconds{seconds};
        ++woke;
    }
};

struct Mover : ComponentOf<Mover> {
    static constexpr std::string_view ComponentName = "Mover";
    // One unit to the right per frame, so the position differs in every frame the component is
    // updated.
    void Update() override { Owner().SetAnchoredPosition(Owner().AnchoredPosition() + Vec2{1, 0}); }
};

// A picture written again every frame with the same name, as a player's play/pause control does.
struct SamePicture : ComponentOf<SamePicture> {
    static constexpr std::string_view ComponentName = "SamePicture";
    void Update() override {
        // The first write may change the picture, as from "card" to "play"; the later ones assign
        // an equal name and must not count as changes.
        if (Image* image = Owner().GetImage()) image->picture = "play";
    }
};

// An engine with redraw tracking, the null audio output and no microphone.
struct Tracked {
    // The engine is made from Services() before this body runs, and tracking is switched on before
    // a test steps its first frame.
    Tracked() : t(Services()) {
        t->SetRedrawTracking(true);
        panel = &t->Root().AddChild("Panel");
        panel->AddImage("card");
        label = &panel->AddChild("Text");
        label->AddLabel("Hello");
    }
    EngineServices Services() {
        EngineServices s;
        s.audio = &audio;
        s.microphone = &microphone;
        // This callback and the next capture this, so a Tracked has to stay where it was built for
        // as long as its engine may call them.
        s.newSoundSource = [this](const SoundSource* from) { return audio.NewSource(from); };
        s.requestsInFlight = [this] { return requests; };
        return s;
    }
    // Past the quiet time after the last change.
    void Settle() { t.Step(static_cast<int>(Engine::QuietSeconds * 30) + 2); }

    NullAudioOutput audio;
    NoMicrophone microphone;
    // Read anew at each call of requestsInFlight, so a test can set it after the engine is built.
    std::size_t requests = 0;
    // Declared after the audio output, the microphone and the request count: members are built in
    // order and destroyed in reverse, so what the services point to exists for the engine's whole
    // life.
    TestEngine t;
    Element* panel = nullptr;
    Element* label = nullptr;
};

TEST(Redraw, OnlyWhatTheScreenShowsCountsAsAChange) {
    Tracked k;
    k.t.Step();
    EXPECT_TRUE(k.t->TakeRedraw()) << "the first frame is drawn";
    k.t.Step();
    // TakeRedraw() also clears the request, so after the take above only a new change could make
    // this true.
    EXPECT_FALSE(k.t->TakeRedraw()) << "nothing changed";

    struct Case {
        const char* what;
        std::function<void(Tracked&)> change;
        bool redraw;
    };
    // The cases share one engine and run in this order, each on the state the last one left. "The
    // same picture again" needs "other" to be set already, and the unseen text needs the label
    // hidden just before it.
    const Case cases[] = {
        {"label text", [](Tracked& k) { k.label->GetLabel()->text = "Bye"; }, true},
        {"label colour",
         [](Tracked& k) {
             k.label->GetLabel()->color = {1, 2, 3, 255};
         },
         true},
        {"picture", [](Tracked& k) { k.panel->GetImage()->picture = "other"; }, true},
        {"the same picture again", [](Tracked& k) { k.panel->GetImage()->picture = "other"; }, false},
        {"position",
         [](Tracked& k) {
             k.panel->SetAnchoredPosition({5, 5});
         },
         true},
        {"scale",
         [](Tracked& k) {
             k.panel->SetLocalScale({2, 2, 1});
         },
         true},
        {"rotation", [](Tracked& k) { k.panel->SetRotation(10); }, true},
        {"hidden", [](Tracked& k) { k.label->Hide(); }, true},
        {"text of a hidden element", [](Tracked& k) { k.label->GetLabel()->text = "unseen"; }, false},
        {"shown again", [](Tracked& k) { k.label->Show(); }, true},
        {"a texture", [](Tracked& k) { k.panel->AddRawImage().texture = std::make_shared<Texture>(); }, true},
        {"a new child", [](Tracked& k) { k.panel->AddChild("More"); }, true},
        {"a scroll bar's value", [](Tracked& k) { k.panel->AddScrollBar().SetValue(0.5f); }, true},
        {"marked by hand", [](Tracked& k) { k.t->MarkRedraw(); }, true},
        {"screen size", [](Tracked& k) { k.t->SetScreenSize(800, 1280); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change(k);
        k.t.Step();
        EXPECT_EQ(k.t->TakeRedraw(), c.redraw);
        // One change asks for one redraw, so a second frame without a change must ask for none.
        k.t.Step();
        EXPECT_FALSE(k.t->TakeRedraw()) << "the frame after";
    }
}

TEST(Redraw, WhatMovesWhollyUnderAnOpaquePanelAsksForNoFrame) {
    struct Case {
        const char* what;
        // Alters the otherwise plain, opaque cover before any frame has run.
        std::function<void(Element& cover)> shape;
        bool sleeps;
    };
    const Case cases[] = {
        {"a plain opaque panel over all of it", [](Element&) {}, true},
        {"the panel see-through", [](Element& c) { c.GetImage()->color.a = 200; }, false},
        {"the panel with rounded corners", [](Element& c) { c.GetImage()->cornerRadius = 8; }, false},
        {"the panel a picture", [](Element& c) { c.GetImage()->picture = "card"; }, false},
        {"the panel smaller than what moves",
         [](Element& c) {
             // Leaves most of the 400 x 300 area uncovered, so the movement still shows.
             c.SetSizeDelta({100, 100});
         },
         false},
        {"the panel hidden", [](Element& c) { c.Hide(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tracked k;
        // A clipping area whose background slides beyond its edges, and a result panel over it.
        Element& area = k.t->Root().AddChild("Area");
        area.SetSizeDelta({400, 300});
        area.SetClipsChildren(true);
        Element& moving = area.AddChild("Background");
        // Twice the area in each direction. Clipping cuts what shows to 400 x 300, which is why a
        // cover of just that size can hide all of it.
        moving.SetSizeDelta({800, 600});
        moving.AddImage("waves");
        moving.AddComponent<Mover>();
        Element& cover = area.AddChild("Result");
        cover.SetSizeDelta({400, 300});
        // Alpha 255 makes the colour fully opaque; the see-through case lowers it to 200.
        cover.AddImage("", Color{246, 244, 251, 255});
        c.shape(cover);
        k.Settle();
        // Drops the request left from setting up, so the check below sees the next frame alone.
        k.t->TakeRedraw();
        k.t.Step();
        EXPECT_EQ(k.t->TakeRedraw(), !c.sleeps);
        // The two answers must agree: hidden movement asks for no redraw and also does not keep
        // frames coming.
        EXPECT_EQ(k.t->SecondsUntilFrameNeeded() == Never, c.sleeps);
        if (c.sleeps) {
            // The background went on moving under the cover, so uncovering it has to bring a
            // redraw.
            cover.Hide();
            k.t.Step();
            EXPECT_TRUE(k.t->TakeRedraw()) << "uncovered, it is drawn where it has got to";
        }
    }
}

TEST(Redraw, AControlWritingTheSamePictureEveryFrameLetsTheAppSleep) {
    Tracked k;
    k.panel->AddComponent<SamePicture>();
    // Also takes in the one real change, from "card" to "play", and the quiet time after it.
    k.Settle();
    k.t->TakeRedraw();
    k.t.Step();
    EXPECT_FALSE(k.t->TakeRedraw());
    EXPECT_EQ(k.t->SecondsUntilFrameNeeded(), Never);
}

TEST(Idle, TheAppSleepsOnlyWhenNothingMovesOrWaitsOnAFrame) {
    struct Case {
        const char* what;
        std::function<void(Tracked&)> setUp;
        double expected;  // seconds; 0: frames at once
    };
    const Case cases[] = {
        {"a still screen", [](Tracked&) {}, Never},
        {"a timer", [](Tracked& k) { k.panel->AddComponent<Waiter>().seconds = 100; }, 100},
        {"a task waiting frame by frame",
         [](Tracked& k) { k.panel->AddComponent<Waiter>().everyFrame = true; }, 0},
        {"an animation", [](Tracked& k) { k.panel->AddComponent<Mover>(); }, 0},
        {"a request in flight", [](Tracked& k) { k.requests = 1; }, 0},
        {"a finger resting", [](Tracked& k) { k.t->Input().SetRestingFingers(1); }, 0},
        {"a finger held down",
         [](Tracked& k) {
             // No release follows, so the finger is still down when the engine is asked.
             k.t->Input().Down(0, {10, 10});
         },
         0},
        {"a sound playing",
         [](Tracked& k) {
             SoundSource& source = k.panel->AddSoundSource();
             // 8000 * 600 samples at 8000 a second last 600 s, so the clip is still playing once
             // the quiet time is over.
             source.SetClip(AudioClip::Create("long", 8000 * 600, 1, 8000));
             source.Play();
         },
         0},
        {"the microphone recording", [](Tracked& k) { k.microphone.Start(false, 600, 8000); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tracked k;
        c.setUp(k);
        k.Settle();
        // Settling used up part of the timer's wait, so the clock is needed to work out the rest.
        // At 3 s, for example, 100 - (3 - 1/30), about 97.03 s, would remain.
        const double started = k.t->Clock().Time();
        const double due = k.t->SecondsUntilFrameNeeded();
        // Infinity and 0 are compared exactly; the timer alone gets a tolerance, for rounding in
        // the clock.
        if (std::isinf(c.expected)) {
            EXPECT_EQ(due, Never);
        } else if (c.expected == 0) {
            EXPECT_EQ(due, 0);
        } else {
            // The task began in the first frame, 1/30 s into the clock.
            EXPECT_NEAR(due, c.expected - (started - 1.0 / 30), 1e-3);
        }
    }
}

TEST(Idle, AChangeKeepsFramesGoingForTheQuietTimeAndATimerWakesOnTime) {
    Tracked k;
    auto& waiter = k.panel->AddComponent<Waiter>();
    waiter.seconds = 3;
    k.t.Step();
    EXPECT_EQ(k.t->SecondsUntilFrameNeeded(), 0) << "just changed";
    // Enough frames of 1/30 s to pass the quiet time, yet fewer than the 3 s timer needs, so what
    // remains is the timer's wait alone.
    k.t.Step(static_cast<int>(Engine::QuietSeconds * 30) + 1);
    const double due = k.t->SecondsUntilFrameNeeded();
    EXPECT_GT(due, 0);
    EXPECT_LT(due, 1.1);
    // A frame whose time reaches the timer resumes the task.
    k.t.Step(1, static_cast<float>(due));
    EXPECT_EQ(waiter.woke, 1);
    // Waking changed nothing on the screen, so no new quiet time begins and the app can sleep at
    // once.
    EXPECT_EQ(k.t->SecondsUntilFrameNeeded(), Never);

    // Input waiting for its frame: frames at once.
    k.t->Input().Tap({5, 5});
    EXPECT_EQ(k.t->SecondsUntilFrameNeeded(), 0) << "a tap queued";
    // The frame takes the tap from the queue, leaving the key as the one thing that can ask for a
    // frame next.
    k.t.Step();
    k.t->Keys().Press(Key::Space);
    EXPECT_EQ(k.t->SecondsUntilFrameNeeded(), 0) << "a key queued";
    k.t.Step();
    // Neither the tap nor the key changed what is shown, so the engine is idle again straight
    // after their frames.
    EXPECT_EQ(k.t->SecondsUntilFrameNeeded(), Never);
}

TEST(Idle, WithoutRedrawTrackingTheAppNeverSleeps) {
    TestEngine t;
    // 100 frames are more than 3 s with nothing changing. Without tracking the engine still asks
    // for the next frame at once.
    t.Step(100);
    EXPECT_EQ(t->SecondsUntilFrameNeeded(), 0);
}

}  // namespace
}  // namespace quillora
