#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <future>
#include <thread>

#include "desktop/deep_link_socket.hpp"
#include "desktop/desktop_window.hpp"
#include "desktop/run_desktop.hpp"
#include "platform/core/engine.hpp"
#include "tests/support/test_engine.hpp"

namespace quillora {
namespace {

using namespace std::chrono_literals;

TEST(DesktopWindowSize, APhoneScreenScaledToFitTheDisplay) {
    struct Case {
        SDL_Rect usable;
        SDL_Point expected;
    };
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
        EXPECT_NEAR(static_cast<double>(size.x) / size.y, 720.0 / 1280.0, 0.002);
    }
}

// The real desktop app, run in-process with a window on the offscreen video driver (or X11
// when run under Xvfb: QUILLORA_TEST_VIDEO_DRIVER=x11) and the dummy audio driver.
class DesktopRun : public ::testing::Test {
protected:
    DesktopRun() {
        chmod(runtime.Path().c_str(), 0700);
        Set("XDG_RUNTIME_DIR", runtime.Path().string());
        Set("QUILLORA_DATA_DIR", (home.Path() / "data").string());
        Set("QUILLORA_CACHE_DIR", (home.Path() / "cache").string());
        testing::WriteTourMarker(home.Path() / "data");
        const char* driver = std::getenv("QUILLORA_TEST_VIDEO_DRIVER");
        Set("SDL_VIDEODRIVER", driver != nullptr && *driver != '\0' ? driver : "offscreen");
        Set("SDL_AUDIODRIVER", "dummy");
    }
    ~DesktopRun() override {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
            if (it->second) {
                setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                unsetenv(it->first.c_str());
            }
        }
    }
    void Set(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        saved.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
        setenv(name.c_str(), value.c_str(), 1);
    }
    static bool Logged(Engine& engine, const std::string& text) {
        const auto& lines = engine.Log().AllLines();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }
    static void PushMouse(DesktopWindow& window, Uint32 type, SDL_FPoint at) {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = SDL_GetWindowID(window.Window());
        e.button.which = 0;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = static_cast<int>(at.x);
        e.button.y = static_cast<int>(at.y);
        SDL_PushEvent(&e);
    }

    testing::TempDir runtime;
    testing::TempDir home;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST_F(DesktopRun, TheWindowOpensRunsFramesTakesATapAndClosesCleanly) {
    AppOptions options;
    std::int64_t framesSeen = 0;
    std::int64_t tapsBefore = -1;
    bool tapArrived = false;
    bool windowWasPortrait = false;
    DesktopHooks hooks;
    hooks.onFrame = [&](Engine& engine, DesktopWindow& window, std::int64_t frame) {
        framesSeen = frame + 1;
        if (frame == 5) {
            int w = 0, h = 0;
            SDL_GetWindowSize(window.Window(), &w, &h);
            windowWasPortrait = h > w && w > 0;
            tapsBefore = engine.TapsDispatched();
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
    std::int64_t tapsAtEnd = -1;
    DesktopHooks hooks;
    hooks.onFrame = [&](Engine& engine, DesktopWindow& window, std::int64_t frame) {
        const float x = engine.LayoutWidth() / 2;
        if (frame == 3) PushMouse(window, SDL_MOUSEBUTTONDOWN, window.LayoutToWindow({x, 800}));
        if (frame >= 4 && frame < 10) {
            const SDL_FPoint p = window.LayoutToWindow({x, 800 - 40.0f * static_cast<float>(frame - 3)});
            SDL_Event e{};
            e.type = SDL_MOUSEMOTION;
            e.motion.windowID = SDL_GetWindowID(window.Window());
            e.motion.state = SDL_BUTTON_LMASK;
            e.motion.x = static_cast<int>(p.x);
            e.motion.y = static_cast<int>(p.y);
            SDL_PushEvent(&e);
        }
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
        if (frame == 2) {
            firstSeen = Logged(engine, "L101");
            // A second launch while this one runs.
            second = std::async(std::launch::async, [&] {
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
    ASSERT_TRUE(second.valid());
    EXPECT_EQ(second.get(), HandOver::Delivered);
}

TEST_F(DesktopRun, ASecondLaunchWithoutALinkJustExits) {
    std::string error;
    const auto socket = runtime.Path() / "quillora-deeplink.sock";
    std::vector<std::string> received;
    auto running = DeepLinkServer::Listen(
        socket, [&](const std::string& url) { received.push_back(url); }, error);
    ASSERT_TRUE(running) << error;
    std::atomic<bool> done{false};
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
    poller.join();
    EXPECT_EQ(plainStatus, 0);
    EXPECT_EQ(linkedStatus, 0);
    EXPECT_EQ(received, (std::vector<std::string>{"quillora://open?LessonId=L9"}));
}

}  // namespace
}  // namespace quillora
