/*
 * Runs the real desktop app in-process through RunDesktop and checks its window, input, links,
 * drawing, terminal output and browser launch. The DesktopRun fixture steers the app through
 * environment variables that point at temporary directories and test drivers, and puts the old
 * values back afterwards. Many of the tests are small scripts keyed by frame number in the onFrame
 * hook: one frame pushes an SDL event, a later frame reads its effect, and returning false ends
 * the run. What the hooks see is copied into locals and checked once RunDesktop has returned.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "desktop/deep_link_socket.hpp"
#include "desktop/desktop_window.hpp"
#include "desktop/run_desktop.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/scroll_view.hpp"
#include "platform/video/video_player_component.hpp"
#include "tests/platform/http/test_server.hpp"
#include "tests/support/test_engine.hpp"

namespace quillora {
namespace {

using namespace std::chrono_literals;

TEST(DesktopWindowSize, APhoneScreenScaledToFitTheDisplay) {
    struct Case {
        SDL_Rect usable;
        SDL_Point expected;
    };
    // The side that decides takes 92% of the usable length and the other follows from 720:1280.
    // For the laptop, 1050 * 0.92 = 966 and 966 * 720 / 1280 = 543.4, so 543. For the narrow
    // display, 600 * 0.92 = 552 and 552 * 1280 / 720 = 981.3, so 981. The tiny display would come
    // to 92 high and is held at 180 by 320 instead, even though that is larger than the display.
    const Case cases[] = {
        {{0, 0, 1920, 1050}, {543, 966}},   // a laptop: height decides
        {{0, 0, 3840, 2100}, {720, 1280}},  // a big display: never larger than the phone screen
        {{0, 0, 600, 1800}, {552, 981}},    // a narrow portrait display: width decides
        {{0, 0, 0, 0}, {720, 1280}},        // unknown display
        {{0, 0, 100, 100}, {180, 320}},     // tiny: kept usable
    };
    for (const auto& c : cases) {
        const SDL_Point size = DesktopWindow::FittedSize(c.usable);
        EXPECT_EQ(size.x, c.expected.x) << c.usable.w << "x" << c.usable.h;
        EXPECT_EQ(size.y, c.expected.y) << c.usable.w << "x" << c.usable.h;
        // The tolerance leaves room for whole pixels: 543 / 966 is 0.5621 where the exact ratio is
        // 0.5625.
        EXPECT_NEAR(static_cast<double>(size.x) / size.y, 720.0 / 1280.0, 0.002);
    }
}

// The real desktop app, run in-process with a window on the offscreen video driver (or X11
// when run under Xvfb: QUILLORA_TEST_VIDEO_DRIVER=x11) and the dummy audio driver.
class DesktopRun : public ::testing::Test {
protected:
    DesktopRun() {
        // A runtime directory is expected to be open to its owner alone.
        chmod(runtime.Path().c_str(), 0700);
        Set("XDG_RUNTIME_DIR", runtime.Path().string());
        Set("QUILLORA_DATA_DIR", (home.Path() / "data").string());
        Set("QUILLORA_CACHE_DIR", (home.Path() / "cache").string());
        testing::WriteTourMarker(home.Path() / "data");
        const char* driver = std::getenv("QUILLORA_TEST_VIDEO_DRIVER");
        // A variable that is set but empty counts as not set, so the offscreen driver is used then
        // too.
        Set("SDL_VIDEODRIVER", driver != nullptr && *driver != '\0' ? driver : "offscreen");
        Set("SDL_AUDIODRIVER", "dummy");
        // No desktop session bus: SDL's probe of one leaves libdbus buffers behind that the
        // leak checker would count.
        Set("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    }
    ~DesktopRun() override {
        // Newest first, because a test may change a variable that the constructor has already
        // changed. With SDL_AUDIODRIVER set to "dummy" and then "alsa", the list holds the
        // original value and then "dummy"; going backwards ends on the original, going forwards
        // would leave "dummy" behind. This runs before the temporary directories are removed, as
        // members are destroyed after the destructor's body.
        std::for_each(saved.rbegin(), saved.rend(), [](const auto& entry) {
            if (entry.second) {
                setenv(entry.first.c_str(), entry.second->c_str(), 1);
            } else {
                // No saved value means the variable did not exist, which differs from its being
                // empty.
                unsetenv(entry.first.c_str());
            }
        });
    }
    void Set(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        // The old value is copied into a string before setenv runs, since the pointer from getenv
        // may not survive the change.
        saved.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
        setenv(name.c_str(), value.c_str(), 1);
    }
    // Finds the text anywhere within a line, so callers can look for a lesson id without knowing
    // the wording around it.
    static bool Logged(Engine& engine, const std::string& text) {
        const auto& lines = engine.Log().AllLines();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }
    // Records the old value just as Set does, so the destructor brings the variable back.
    void Unset(const std::string& name) {
        const char* old = std::getenv(name.c_str());
        saved.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
        unsetenv(name.c_str());
    }
    // The event goes through SDL's queue, so the app meets it in its own event handling as it
    // would a real key. SDL copies the event, so a local one is enough. No modifier is set here; a
    // test that needs one builds the event itself.
    static void PushKey(DesktopWindow& window, SDL_Keycode key, bool repeat = false) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = SDL_GetWindowID(window.Window());
        e.key.state = SDL_PRESSED;
        e.key.repeat = repeat ? 1 : 0;
        e.key.keysym.sym = key;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        SDL_PushEvent(&e);
    }
    static void PushWheel(DesktopWindow& window, SDL_FPoint at, float notches) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = SDL_GetWindowID(window.Window());
        e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        // The whole-number field drops fractions: half a notch would give 0 here and 0.5 in
        // preciseY. Positive values turn the wheel away from the user, negative ones towards the
        // user.
        e.wheel.y = static_cast<Sint32>(notches);
        e.wheel.preciseY = notches;
        e.wheel.mouseX = static_cast<Sint32>(at.x);
        e.wheel.mouseY = static_cast<Sint32>(at.y);
        SDL_PushEvent(&e);
    }
    static void PushMouse(DesktopWindow& window, Uint32 type, SDL_FPoint at) {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = SDL_GetWindowID(window.Window());
        // Not SDL_TOUCH_MOUSEID, so the event reads as a real mouse and not as one that SDL made
        // from a touch.
        e.button.which = 0;
        e.button.button = SDL_BUTTON_LEFT;
        // Every type other than a button press is sent as a release, so this helper suits the two
        // button events and not motion.
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = static_cast<int>(at.x);
        e.button.y = static_cast<int>(at.y);
        SDL_PushEvent(&e);
    }

    testing::TempDir runtime;
    testing::TempDir home;
    // Former values in the order of the changes, one entry per change, so a name can appear more
    // than once.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

#ifdef QUILLORA_SAMPLE_VIDEO
// The video player of the window draws the backend's sample video into its element's texture,
// and the window keeps its frames coming while the video plays.
TEST_F(DesktopRun, AVideoIsDrawnIntoItsElement) {
    std::ifstream in(QUILLORA_SAMPLE_VIDEO, std::ios::binary);
    const std::string video((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that cannot be opened reads as an empty string, so this stops the test before an
    // empty video is served.
    ASSERT_GT(video.size(), 1000u);
    testing::TestServer server;
    // The handler holds the video by reference. The string is declared before the server and
    // therefore outlives it.
    server.Routes().Get("/sample.mp4", [&video](const httplib::Request&, httplib::Response& res) {
        res.set_content(video, "video/mp4");
    });
    server.Start();

    AppOptions options;
    VideoPlayerComponent* player = nullptr;
    std::string scene;
    bool sceneChanged = false;
    std::shared_ptr<const Texture> picture;
    DesktopHooks hooks;
    hooks.onFrame = [&](Engine& engine, DesktopWindow&, std::int64_t frame) {
        // This check comes before any use of the player: the pointer belongs to an element of the
        // scene, and once the scene has changed it may no longer point at anything.
        if (player != nullptr && engine.SceneName() != scene) {
            sceneChanged = true;  // the element went with the old scene
            return false;
        }
        if (frame == 2) {
            scene = engine.SceneName();
            Element& screen = engine.Root().AddChild("VideoScreen");
            screen.SetSizeDelta({320, 180});
            screen.AddRawImage();
            player = &screen.AddComponent<VideoPlayerComponent>();
            player->Load(server.Url("/sample.mp4"));
            player->Play();
        }
        if (player != nullptr && player->State() == VideoState::Playing) {
            const RawImage* raw = player->Owner().GetRawImage();
            // Waits for a later version of the texture, so one first picture is not enough to
            // pass: the frames have to keep coming.
            if (raw != nullptr && raw->texture && raw->texture->version >= 3) {
                // The shared pointer keeps the picture alive for the checks after the run.
                picture = raw->texture;
                return false;
            }
        }
        // If the video never plays, the run ends here and the null picture fails the test instead
        // of hanging it.
        return frame < 600;
    };
    EXPECT_EQ(RunDesktop(options, &hooks), 0);
    EXPECT_FALSE(sceneChanged);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->width, 320);
    EXPECT_EQ(picture->height, 180);
    EXPECT_EQ(picture->order, PixelOrder::Bgrx);
}
#endif

TEST_F(DesktopRun, TheWindowOpensRunsFramesTakesATapAndClosesCleanly) {
    AppOptions options;
    std::int64_t framesSeen = 0;
    std::int64_t tapsBefore = -1;
    bool tapArrived = false;
    bool windowWasPortrait = false;
    DesktopHooks hooks;
    hooks.onFrame = [&](Engine& engine, DesktopWindow& window, std::int64_t frame) {
        // Frames count from 0, so this is the number of frames run. The close request is pushed in
        // frame 10, which makes it 11; one more call of this hook would make it 12.
        framesSeen = frame + 1;
        if (frame == 5) {
            int w = 0, h = 0;
            SDL_GetWindowSize(window.Window(), &w, &h);
            windowWasPortrait = h > w && w > 0;
            // Read just before the press, so the check in frame 9 counts the taps of this press
            // alone.
            tapsBefore = engine.TapsDispatched();
            // The middle of the layout is converted to window coordinates, because the window's
            // size depends on the display.
            const SDL_FPoint centre =
                window.LayoutToWindow({engine.LayoutWidth() / 2, Engine::LayoutHeight / 2});
            PushMouse(window, SDL_MOUSEBUTTONDOWN, centre);
        }
        if (frame == 7)
            PushMouse(window, SDL_MOUSEBUTTONUP,
                      window.LayoutToWindow({engine.LayoutWidth() / 2, Engine::LayoutHeight / 2}));
        if (frame == 9) tapArrived = engine.TapsDispatched() == tapsBefore + 1;
        if (frame == 10) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
        return frame < 300;  // never reached unless closing fails
    };
    EXPECT_EQ(RunDesktop(options, &hooks), 0);
    EXPECT_TRUE(windowWasPortrait);
    EXPECT_TRUE(tapArrived) << "the tap through the window did not reach the engine";
    EXPECT_EQ(framesSeen, 11) << "the window should close on the frame after the close request";
    EXPECT_FALSE(DeepLinkListenerRunning(runtime.Path() / "quillora-deeplink.sock"))
        << "the socket outlived the app";
}

TEST_F(DesktopRun, DragsMoveAsOneFinger) {
    AppOptions options;
    bool countedOneTouch = false;
    // Starts at a value the check refuses, so a run that ends before frame 12 cannot pass as "no
    // taps".
    std::int64_t tapsAtEnd = -1;
    DesktopHooks hooks;
    hooks.onFrame = [&](Engine& engine, DesktopWindow& window, std::int64_t frame) {
        const float x = engine.LayoutWidth() / 2;
        if (frame == 3) PushMouse(window, SDL_MOUSEBUTTONDOWN, window.LayoutToWindow({x, 800}));
        if (frame >= 4 && frame < 10) {
            // Moves up 40 units a frame, from 760 in frame 4 to 560 in frame 9. The button is then
            // released at 560, where the last motion ended.
            const SDL_FPoint p = window.LayoutToWindow({x, 800 - 40.0f * static_cast<float>(frame - 3)});
            SDL_Event e{};
            e.type = SDL_MOUSEMOTION;
            e.motion.windowID = SDL_GetWindowID(window.Window());
            // Marks the left button as held during the motion, as SDL reports it in a real drag.
            e.motion.state = SDL_BUTTON_LMASK;
            e.motion.x = static_cast<int>(p.x);
            e.motion.y = static_cast<int>(p.y);
            SDL_PushEvent(&e);
        }
        // Read in the middle of the drag, while the button is still down.
        if (frame == 6) countedOneTouch = engine.Input().TouchCount() == 1;
        if (frame == 10) PushMouse(window, SDL_MOUSEBUTTONUP, window.LayoutToWindow({x, 560}));
        if (frame == 12) {
            tapsAtEnd = engine.TapsDispatched();
            return false;
        }
        return true;
    };
    EXPECT_EQ(RunDesktop(options, &hooks), 0);
    EXPECT_TRUE(countedOneTouch);
    EXPECT_EQ(tapsAtEnd, 0) << "a drag is not a tap";
}

TEST_F(DesktopRun, TheStartingLinkAndLinksOfLaterLaunchesReachTheUrlReceiver) {
    AppOptions options;
    options.openUrl = "quillora://open?LessonId=L101&token=first";
    const auto socket = runtime.Path() / "quillora-deeplink.sock";
    std::future<HandOver> second;
    std::string answer;
    bool firstSeen = false, secondSeen = false;
    DesktopHooks hooks;
    hooks.onFrame = [&](Engine& engine, DesktopWindow&, std::int64_t frame) {
        // The link was given at start, so it has to be in the log by this frame; it is looked for
        // just once.
        if (frame == 2) {
            firstSeen = Logged(engine, "L101");
            // A second launch while this one runs.
            second = std::async(std::launch::async, [&] {
                // The second launch runs on its own thread and is not waited for here. The first
                // app has to go on running frames to take the link, so waiting inside its hook
                // would stall both. The two share this process's environment, and with it the
                // runtime directory that holds the socket.
                AppOptions again;
                again.openUrl = "quillora://open?LessonId=L202&token=second";
                return RunDesktop(again) == 0 ? HandOver::Delivered : HandOver::Refused;
            });
        }
        if (frame > 2 && Logged(engine, "L202")) {
            secondSeen = true;
            return false;
        }
        return frame < 300;
    };
    EXPECT_EQ(RunDesktop(options, &hooks), 0);
    EXPECT_TRUE(firstSeen) << "the link given at start did not arrive";
    EXPECT_TRUE(secondSeen) << "the second launch's link did not arrive";
    // The future stays empty if frame 2 was never reached, and get() on an empty future is
    // undefined.
    ASSERT_TRUE(second.valid());
    EXPECT_EQ(second.get(), HandOver::Delivered);
}

// A control the test puts on the screen, counting its taps.
struct Counted : ComponentOf<Counted> {
    static constexpr std::string_view ComponentName = "Counted";
    int taps = 0;
    void Tap() { ++taps; }
};

// A window 300 units high over a list 1000 high, dragged by a ScrollView, and a control bound
// to R below it, all over the scene the app shows.
struct KeyStage {
    explicit KeyStage(Engine& engine) {
        Element& root = engine.Root();
        window = &root.AddChild("TestWindow");
        window->SetSizeDelta({400, 300});
        window->SetAnchoredPosition({0, 200});
        window->SetClipsChildren(true);
        list = &window->AddChild("TestList");
        // Stretched across the window's width and hung from its top edge. At y = 0 the top of the
        // list shows, and y grows as the list scrolls down, with 1000 - 300 = 700 units to go.
        list->SetAnchors({0, 1}, {1, 1});
        list->SetPivot({0.5f, 1});
        list->SetSizeDelta({0, 1000});
        // Lets the list be hit by the pointer, over which the wheel is turned.
        list->SetRaycastTarget(true);
        window->AddComponent<ScrollView>().Content = *list;
        record = &root.AddChild("TestRecord");
        record->SetSizeDelta({136, 136});
        record->SetAnchoredPosition({0, -300});
        counted = &record->AddComponent<Counted>();
        record->OnTap(*counted, &Counted::Tap, "Tap");
        record->BindKey(Key::R);
        menu = &root.AddChild("TestMenu");
        menu->SetSizeDelta({96, 96});
        menu->SetAnchoredPosition({0, 500});
        menuTaps = &menu->AddComponent<Counted>();
        menu->OnTap(*menuTaps, &Counted::Tap, "Tap");
        menu->BindKeyAsLastResort(Key::Escape);
    }
    // The element's rectangle is in layout units while SDL's mouse events use window coordinates,
    // hence the conversion. It is worked out at each call, so it follows the window's size at that
    // moment.
    SDL_FPoint WindowCentre(DesktopWindow& w) const {
        const Rect r = window->ScreenRect();
        return w.LayoutToWindow({r.x + r.w / 2, r.y + r.h / 2});
    }
    // These point into the engine's element tree and are good during the run alone. The test
    // therefore copies the counts and positions out in the hook and does not follow the pointers
    // afterwards.
    Element* window;
    Element* list;
    Element* record;
    Counted* counted;
    Element* menu;
    Counted* menuTaps;
};

TEST_F(DesktopRun, KeysTapTheirControlsAndTheWheelScrolls) {
    AppOptions options;
    std::unique_ptr<KeyStage> stage;
    // The -1 values mark steps that were never reached, so an early end fails the checks below.
    int tapsAfterR = -1, tapsAfterRepeat = -1, tapsAfterCtrlR = -1, menuTapsAfterEsc = -1;
    float scrolledDown = -1, scrolledBack = -1;
    bool fullScreen = false, windowedAgain = false;
    DesktopHooks hooks;
    hooks.onFrame = [&](Engine& engine, DesktopWindow& window, std::int64_t frame) {
        // Each step first reads what the previous step's event did and then pushes the next one.
        // The steps lie two frames apart, which leaves the loop a full frame to take the event and
        // act on it. The tap counts add up over the steps, so an unchanged count of 1 means the
        // later key did nothing.
        switch (frame) {
            case 1:
                stage = std::make_unique<KeyStage>(engine);
                break;
            case 3:
                PushKey(window, SDLK_r);
                break;
            case 5:
                tapsAfterR = stage->counted->taps;
                PushKey(window, SDLK_r, true);  // held: the second press is the key's repeat
                break;
            case 7: {
                tapsAfterRepeat = stage->counted->taps;
                // Built by hand because PushKey sets no modifiers.
                SDL_Event e{};
                e.type = SDL_KEYDOWN;
                e.key.windowID = SDL_GetWindowID(window.Window());
                e.key.keysym.sym = SDLK_r;
                e.key.keysym.mod = KMOD_LCTRL;
                SDL_PushEvent(&e);
                break;
            }
            case 9:
                tapsAfterCtrlR = stage->counted->taps;
                PushWheel(window, stage->WindowCentre(window), -2);  // towards the learner: further down
                break;
            case 11:
                scrolledDown = stage->list->AnchoredPosition().y;
                PushWheel(window, stage->WindowCentre(window), 1);
                break;
            case 13:
                scrolledBack = stage->list->AnchoredPosition().y;
                PushKey(window, SDLK_F11);
                break;
            case 15:
                fullScreen = window.FullScreen();
                PushKey(window, SDLK_F11);
                break;
            case 17:
                windowedAgain = !window.FullScreen();
                PushKey(window, SDLK_ESCAPE);
                break;
            case 19:
                menuTapsAfterEsc = stage->menuTaps->taps;
                return false;
            default:
                break;
        }
        return frame < 300;
    };
    EXPECT_EQ(RunDesktop(options, &hooks), 0);
    EXPECT_EQ(tapsAfterR, 1) << "R taps the control bound to it";
    EXPECT_EQ(tapsAfterRepeat, 1) << "a held R does not tap again";
    EXPECT_EQ(tapsAfterCtrlR, 1) << "Ctrl+R is the desktop's, not the app's";
    // Two notches towards the user move the list by two steps. One notch back then leaves it a
    // single step down, so the second check also proves the direction.
    EXPECT_FLOAT_EQ(scrolledDown, 2 * DesktopWindow::WheelStep);
    EXPECT_FLOAT_EQ(scrolledBack, DesktopWindow::WheelStep);
    EXPECT_TRUE(fullScreen) << "F11 switches to full screen";
    EXPECT_TRUE(windowedAgain) << "and back";
    EXPECT_EQ(menuTapsAfterEsc, 1) << "Esc taps the control bound to it";
}

TEST_F(DesktopRun, TheWindowIsDrawnOnlyWhenSomethingChangedAndTheLoopSleepsMeanwhile) {
    AppOptions options;
    std::int64_t presentedWhenSettled = -1, presentedAfterStill = -1, presentedAfterChange = -1;
    int longSleeps = 0;
    std::int64_t settledFrame = -1;
    DesktopHooks hooks;
    // Receives the length of each sleep of the loop. Sleeps under 0.2 seconds are left out, so the
    // short waits between frames do not pass for standing still.
    hooks.onIdle = [&](double seconds) {
        if (seconds >= 0.2) ++longSleeps;
    };
    hooks.onFrame = [&](Engine& engine, DesktopWindow& window, std::int64_t frame) {
        // The title screen waits three seconds, still after its first frames.
        if (settledFrame < 0 && longSleeps > 0) {
            settledFrame = frame;
            presentedWhenSettled = window.FramesPresented();
        }
        if (settledFrame >= 0 && frame == settledFrame + 2) {
            presentedAfterStill = window.FramesPresented();
            if (Element* version = engine.Root().Find("AppVersion")) {
                // The text is written straight into the label and nobody is told. The window has
                // to notice the difference by itself. If the label is not found, nothing changes
                // and the last check fails.
                if (Label* label = version->GetLabel()) label->text = "changed";
            }
        }
        if (settledFrame >= 0 && frame == settledFrame + 4) {
            presentedAfterChange = window.FramesPresented();
            return false;
        }
        return frame < 2000;
    };
    EXPECT_EQ(RunDesktop(options, &hooks), 0);
    EXPECT_GT(longSleeps, 0) << "the loop never slept while the screen stood still";
    EXPECT_EQ(presentedAfterStill, presentedWhenSettled) << "redrawn without a change";
    EXPECT_EQ(presentedAfterChange, presentedAfterStill + 1) << "a changed label is drawn once";
}

TEST_F(DesktopRun, WithoutADisplayTheAppSaysSoAndLeavesNoSocket) {
    struct Case {
        const char* what;
        const char* display;
    };
    // One case has no display to try and the other names one that does not answer. Both have to
    // end in the same message and status.
    for (const Case& c : {Case{"no DISPLAY", nullptr}, Case{"a DISPLAY nobody answers", ":97531"}}) {
        SCOPED_TRACE(c.what);
        // The fixture's offscreen driver would open a window without any display, so SDL is left
        // to choose for itself. With WAYLAND_DISPLAY gone, Wayland would look for its default
        // socket in the runtime directory, which is the fixture's own temporary one.
        Unset("SDL_VIDEODRIVER");
        Unset("WAYLAND_DISPLAY");
        if (c.display != nullptr) {
            Set("DISPLAY", c.display);
        } else {
            Unset("DISPLAY");
        }
        AppOptions options;
        // A link is passed as well, so the launch has something to deliver and must still leave no
        // socket behind.
        options.openUrl = "quillora://open?LessonId=L101&token=t";
        ::testing::internal::CaptureStderr();
        const int status = RunDesktop(options);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 1);
        EXPECT_NE(err.find("no display: use --headless or make screenshots"), std::string::npos) << err;
        EXPECT_FALSE(std::filesystem::exists(runtime.Path() / "quillora-deeplink.sock"));
    }
}

TEST_F(DesktopRun, TheTerminalShowsTheAppsOwnLinesOnly) {
    // The sound library's own driver: without sound hardware it is the one that complains.
    Set("SDL_AUDIODRIVER", "alsa");
    AppOptions options;
    options.openUrl = "quillora://open?LessonId=L101&token=secret";
    DesktopHooks hooks;
    // A few frames are enough here, as the lines under test are those of the start and the end.
    hooks.onFrame = [](Engine&, DesktopWindow&, std::int64_t frame) { return frame < 5; };
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RunDesktop(options, &hooks), 0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("ALSA lib"), std::string::npos) << err;
    EXPECT_EQ(err.find("secret"), std::string::npos) << "the token never shows";
    std::size_t soundLines = 0;
    std::size_t from = 0;
    // Goes through the output line by line. A last line without a line break is still checked: the
    // search then finds no end, the rest is taken whole and the loop stops.
    while (from < err.size()) {
        const std::size_t end = err.find('\n', from);
        const std::string line = err.substr(from, end == std::string::npos ? std::string::npos : end - from);
        from = end == std::string::npos ? err.size() : end + 1;
        // Searching backwards from position 0 can match at the start alone, so this asks whether
        // the line begins with "sound: ".
        if (line.rfind("sound: ", 0) == 0) ++soundLines;
        EXPECT_NE(line.find(": "), std::string::npos) << "a line that does not say what it is: " << line;
    }
    EXPECT_EQ(soundLines, 1u) << err;
    // The line breaks on both sides ask for a line of exactly this text, with another line before
    // it.
    EXPECT_NE(err.find("\nlesson: L101\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("\nL101\n"), std::string::npos) << "a bare value: " << err;
}

// The menu's web page through the window: the address of the setting goes to the browser
// launcher (found on PATH) as one argument, never through a shell.
TEST_F(DesktopRun, TheMenusWebPageOpensInTheBrowserWithTheAddressAsOneArgument) {
    testing::TempDir bin;
    const auto args = bin.Path() / "args";
    const auto ran = bin.Path() / "ran-by-a-shell";
    {
        std::ofstream launcher(bin.Path() / "xdg-open");
        // The script stands in for the browser launcher and writes the number of its arguments,
        // then each argument on its own line. It writes to a ".part" file and renames it at the
        // end, so once the hook sees the final name the content is complete.
        launcher << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << args.string() << ".part'\nmv '"
                 << args.string() << ".part' '" << args.string() << "'\n";
    }
    // Without the right to execute, the search along PATH would pass over the script.
    chmod((bin.Path() / "xdg-open").c_str(), 0700);
    const char* path = std::getenv("PATH");
    // Placed first so that it is found before an installed launcher. The rest of PATH stays, since
    // the script itself needs mv.
    Set("PATH", bin.Path().string() + ":" + (path != nullptr ? path : "/usr/bin:/bin"));
    // The address holds a command substitution, an ampersand, a semicolon and spaces. A shell
    // would run one of the touch commands and create the marker file, while splitting at spaces
    // would raise the argument count above 1.
    const std::string address =
        "http://127.0.0.1:9/index.asp?a=$(touch " + ran.string() + ")&b=1;touch " + ran.string();
    Set("QUILLORA_WEB_URL", address);
    Set("QUILLORA_SENTENCE_URL", "http://127.0.0.1:9/dailysentence/");

    std::int64_t clickAt = -1;
    int clicks = 0;
    DesktopHooks hooks;
    hooks.onFrame = [&](Engine& engine, DesktopWindow& window, std::int64_t frame) {
        const char* targets[] = {"SystemMenuBtn", "SystemWebBtn"};
        Element* menu = engine.Root().Find("SystemMenuBtn");
        // The first click waits until the menu button is on screen. The second follows at least 40
        // frames later, which gives the menu time to open before its entry is located and clicked.
        if (clicks < 2 && menu != nullptr && menu->ActiveInTree() && (clickAt < 0 || frame >= clickAt + 40)) {
            const Rect r = engine.Root().Find(targets[clicks])->ScreenRect();
            const SDL_FPoint at = window.LayoutToWindow({r.x + r.w / 2, r.y + r.h / 2});
            // Press and release are queued in the same frame and must still count as one tap.
            PushMouse(window, SDL_MOUSEBUTTONDOWN, at);
            PushMouse(window, SDL_MOUSEBUTTONUP, at);
            clickAt = frame;
            ++clicks;
        }
        if (clicks == 2 && std::filesystem::exists(args)) return false;
        // The launcher is a separate process. Without this pause the 1500 frames could run out
        // before it has written its file.
        if (clicks == 2) std::this_thread::sleep_for(5ms);
        return frame < 1500;
    };
    AppOptions options;
    EXPECT_EQ(RunDesktop(options, &hooks), 0);
    // Without both clicks the launcher was never asked for, and reading its file would tell
    // nothing.
    ASSERT_EQ(clicks, 2);
    std::ifstream in(args);
    std::string count, received;
    // The first line holds the argument count and the second the first argument.
    std::getline(in, count);
    std::getline(in, received);
    EXPECT_EQ(count, "1") << "the address was split";
    EXPECT_EQ(received, address);
    EXPECT_FALSE(std::filesystem::exists(ran)) << "the address went through a shell";
}

TEST_F(DesktopRun, ASecondLaunchWithoutALinkJustExits) {
    std::string error;
    const auto socket = runtime.Path() / "quillora-deeplink.sock";
    std::vector<std::string> received;
    // Plays the part of the app that is already running: it listens on the socket in the runtime
    // directory, where the launches below look for one.
    auto running = DeepLinkServer::Listen(
        socket, [&](const std::string& url) { received.push_back(url); }, error);
    // Checked before the thread starts, because leaving the test with a thread not yet joined
    // would end the whole program.
    ASSERT_TRUE(running) << error;
    std::atomic<bool> done{false};
    // RunDesktop keeps this thread busy until the launch is over, so the listener has to be polled
    // from another one to answer it.
    std::thread poller([&] {
        while (!done) {
            running->Poll();
            std::this_thread::sleep_for(2ms);
        }
    });
    AppOptions plain;
    const int plainStatus = RunDesktop(plain);
    AppOptions linked;
    linked.openUrl = "quillora://open?LessonId=L9";
    const int linkedStatus = RunDesktop(linked);
    done = true;
    // The poller writes to the list of links. Joining it first makes the list readable here
    // without a lock.
    poller.join();
    EXPECT_EQ(plainStatus, 0);
    EXPECT_EQ(linkedStatus, 0);
    // Exactly one entry: the plain launch exits with 0 and sends nothing, not even an empty link.
    EXPECT_EQ(received, (std::vector<std::string>{"quillora://open?LessonId=L9"}));
}

}  // namespace
}  // namespace quillora
