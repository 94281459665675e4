// The libmpv back end for real, with no video or sound output, on the backend's sample video
// (eight seconds of test picture at 320 × 180 with a tone) served over HTTP on 127.0.0.1.
#include "platform/video/mpv_video_player.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/core/widgets.hpp"
#include "tests/platform/http/test_server.hpp"

namespace quillora {
namespace {

// The duration checks allow 150 ms either side of this.
constexpr int SampleMilliseconds = 8000;

// Reads in binary, so the bytes served are those on disk. A file that cannot be opened gives an
// empty string, which the size check in SetUp reports together with the path.
std::string SampleVideo() {
    std::ifstream in(QUILLORA_SAMPLE_VIDEO, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Threads of this process, and whether the video library is mapped into it.
int Threads() {
    // The kernel writes the count as "Threads:", a tab and the number. Adding 8 steps over the
    // label, and atoi skips the tab.
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Threads:", 0) == 0) return std::atoi(line.c_str() + 8);
    return -1;
}

// Each mapped file is listed with its path. The leading slash ties the match to the start of the
// file name, and a versioned name such as /libmpv.so.2 matches too.
bool VideoLibraryMapped() {
    std::ifstream in("/proc/self/maps");
    for (std::string line; std::getline(in, line);)
        if (line.find("/libmpv.so") != std::string::npos) return true;
    return false;
}

class MpvPlayer : public ::testing::Test {
protected:
    // The video is read before the server starts, since the handler hands out video_ on request.
    // video_ is declared ahead of server_, so it is destroyed after it.
    void SetUp() override {
        video_ = SampleVideo();
        ASSERT_GT(video_.size(), 1000u) << QUILLORA_SAMPLE_VIDEO;
        server_.Routes().Get("/media/video/sample.mp4",
                             [this](const httplib::Request&, httplib::Response& res) {
                                 res.set_content(video_, "video/mp4");
                             });
        // Sent with a video content type, so it is the bytes themselves that cannot be played.
        // /missing.mp4 has no route and tests the other way to fail, a 404.
        server_.Routes().Get("/not-a-video.mp4", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(4096, 'x'), "video/mp4");
        });
        server_.Start();
    }
    // Frames of the app's loop (a few milliseconds each) until `done`, for at most `seconds`.
    static bool RunUntil(VideoPlayer& player, const std::function<bool()>& done, double seconds = 20) {
        // Time is measured on the steady clock, not by counting frames, because the library works
        // in real time on its own threads. Update runs before `done` is asked, so a condition sees
        // that frame's state. A `done` that is always false turns this into a plain wait with the
        // loop running.
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            player.Update(1.0f / 30.0f);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    std::string Url(const std::string& path) { return server_.Url(path); }

    std::string video_;
    testing::TestServer server_;
    std::vector<std::string> log_;
    // The log callback writes into the fixture, so a player made with these options must be gone
    // before the fixture is. The tests keep theirs as locals, which ensures it.
    MpvVideoOptions Options(bool pictures = false) {
        MpvVideoOptions options;
        options.drawPictures = pictures;
        options.log = [this](std::string_view line) { log_.emplace_back(line); };
        return options;
    }
};

TEST_F(MpvPlayer, PlaysTheSampleVideoWithItsRealLengthAndPosition) {
    MpvVideoPlayer player(Options());
    ASSERT_TRUE(player.Usable());
    EXPECT_EQ(player.State(), VideoState::Idle);
    player.Load(Url("/media/video/sample.mp4"));
    EXPECT_EQ(player.State(), VideoState::Loading);
    EXPECT_EQ(player.DurationMilliseconds(), 0);
    player.Play();  // asked while loading: starts once ready
    ASSERT_TRUE(RunUntil(player, [&] { return player.State() != VideoState::Loading; }));
    ASSERT_EQ(player.State(), VideoState::Playing);
    // The length is waited for separately, so the test does not require it to be known in the very
    // frame that playing begins.
    ASSERT_TRUE(RunUntil(player, [&] { return player.DurationMilliseconds() > 0; }));
    EXPECT_NEAR(player.DurationMilliseconds(), SampleMilliseconds, 150);

    ASSERT_TRUE(RunUntil(player, [&] { return player.PositionMilliseconds() >= 500; }));
    EXPECT_EQ(player.State(), VideoState::Playing);
    player.Pause();
    EXPECT_EQ(player.State(), VideoState::Paused);  // at once
    // Gives a pause already reported by State() time to take hold in the library before the
    // position is noted. It must then be unchanged after a further 0.4 s.
    RunUntil(
        player, [] { return false; }, 0.3);
    const int paused = player.PositionMilliseconds();
    RunUntil(
        player, [] { return false; }, 0.4);
    EXPECT_EQ(player.PositionMilliseconds(), paused);
    EXPECT_EQ(player.State(), VideoState::Paused);

    // To a point near the end, then on to the end, where the video stays.
    player.Seek(7000);
    // 100 ms short of the target, which leaves room for a seek that lands slightly early. The
    // state checked next shows that seeking does not start a paused video.
    ASSERT_TRUE(RunUntil(player, [&] { return player.PositionMilliseconds() >= 6900; }));
    EXPECT_EQ(player.State(), VideoState::Paused);
    player.Play();
    ASSERT_TRUE(RunUntil(player, [&] { return player.State() == VideoState::Ended; }));
    EXPECT_NEAR(player.PositionMilliseconds(), player.DurationMilliseconds(), 150);

    // Back from the end: paused where it was put.
    player.Seek(1000);
    ASSERT_TRUE(RunUntil(player, [&] { return player.State() == VideoState::Paused; }));
    // The position was near 8000 at the end, so a value under 2000 can only come after the seek
    // has taken effect.
    ASSERT_TRUE(RunUntil(player, [&] { return player.PositionMilliseconds() < 2000; }));

    player.Unload();
    EXPECT_EQ(player.State(), VideoState::Idle);
    // The loop keeps running after the unload so that events still on their way would show up as a
    // changed state, length or position.
    RunUntil(
        player, [] { return false; }, 0.3);
    EXPECT_EQ(player.State(), VideoState::Idle);
    EXPECT_EQ(player.DurationMilliseconds(), 0);
    EXPECT_EQ(player.PositionMilliseconds(), 0);
}

// One player takes both addresses and then the good one, so the later loads start from Failed and
// not from Idle.
TEST_F(MpvPlayer, AnAddressThatIsNoVideoOrNotThereEndsInFailed) {
    MpvVideoPlayer player(Options());
    for (const std::string path : {"/not-a-video.mp4", "/missing.mp4"}) {
        player.Load(Url(path));
        player.Play();
        ASSERT_TRUE(RunUntil(player, [&] { return player.State() != VideoState::Loading; })) << path;
        EXPECT_EQ(player.State(), VideoState::Failed) << path;
        EXPECT_EQ(player.DurationMilliseconds(), 0) << path;
    }
    // The log says why.
    EXPECT_FALSE(log_.empty());
    // And a good video after a failed one plays.
    player.Load(Url("/media/video/sample.mp4"));
    player.Play();
    ASSERT_TRUE(RunUntil(player, [&] { return player.State() == VideoState::Playing; }));
}

TEST_F(MpvPlayer, OfLoadsInQuickSuccessionTheLastOneCounts) {
    MpvVideoPlayer player(Options());
    // The failing file is replaced before the library has opened it: its failure is not this
    // load's, and the unloaded video's events change nothing.
    player.Load(Url("/not-a-video.mp4"));
    player.Load(Url("/media/video/sample.mp4"));
    player.Unload();
    player.Load(Url("/media/video/sample.mp4"));
    player.Play();
    // Waits for any state other than Loading, not for Playing, so that a failure wrongly taken
    // from the first address ends the wait and is caught by the next check.
    ASSERT_TRUE(RunUntil(player, [&] { return player.State() != VideoState::Loading; }));
    EXPECT_EQ(player.State(), VideoState::Playing);
    ASSERT_TRUE(RunUntil(player, [&] { return player.PositionMilliseconds() > 200; }));
    EXPECT_NEAR(player.DurationMilliseconds(), SampleMilliseconds, 150);
}

TEST(MpvLibrary, IsLoadedOnlyWhenTheFirstPlayerIsMade) {
    // In a process of its own, so that no earlier test has loaded it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style starts the test program afresh for the child. Its exit code names the
    // step that went wrong: 2 if the library was mapped before a player existed, 3 if making one
    // did not map it, 4 if the player is not usable.
    EXPECT_EXIT(
        {
            const bool before = VideoLibraryMapped();
            MpvVideoPlayer player;
            std::exit(before ? 2 : !VideoLibraryMapped() ? 3 : player.Usable() ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
}

// The single log line is there before any load, so the reason is reported when the player is made.
// Two rounds show that a repeated load fails in the same way, with nothing counted as busy.
TEST(MpvLibrary, WithoutTheLibraryEveryLoadFailsAndTheLogSaysWhy) {
    std::vector<std::string> log;
    MpvVideoOptions options;
    options.library = "libquillora-no-such-video-library.so.2";
    options.log = [&log](std::string_view line) { log.emplace_back(line); };
    MpvVideoPlayer player(options);
    EXPECT_FALSE(player.Usable());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("cannot be loaded"), std::string::npos) << log[0];
    for (int i = 0; i < 2; ++i) {
        player.Load("http://127.0.0.1:9/video.mp4");
        player.Play();
        player.Update(1.0f / 30.0f);
        EXPECT_EQ(player.State(), VideoState::Failed);
        EXPECT_EQ(player.DurationMilliseconds(), 0);
        EXPECT_EQ(MpvVideoPlayer::Busy(), 0);
    }
    player.Unload();
    EXPECT_EQ(player.State(), VideoState::Idle);
}

TEST_F(MpvPlayer, AnUnloadLetsTheLibrarysThreadsGoAndTheNextLoadPlaysAgain) {
    MpvVideoPlayer player(Options(true));
    player.Load(Url("/media/video/sample.mp4"));
    player.Play();
    ASSERT_TRUE(RunUntil(player, [&] { return player.Picture() != nullptr; }));
    // Counted while the video is open. No Update comes between Unload and the next count, so the
    // threads have to be gone by the time Unload returns.
    const int playing = Threads();
    player.Unload();
    EXPECT_LT(Threads(), playing);
    EXPECT_EQ(player.Picture(), nullptr);
    EXPECT_EQ(MpvVideoPlayer::Busy(), 0);
    const int closed = Threads();

    player.Load(Url("/media/video/sample.mp4"));
    player.Play();
    ASSERT_TRUE(RunUntil(player, [&] { return player.PositionMilliseconds() > 200; }));
    EXPECT_EQ(player.State(), VideoState::Playing);
    EXPECT_GT(Threads(), closed);
    player.Unload();
    // Exact equality with the count after the first unload: a thread left behind by the second
    // load would make it one higher.
    EXPECT_EQ(Threads(), closed);
}

TEST_F(MpvPlayer, PicturesAreDrawnInSoftwareIntoATexture) {
    MpvVideoPlayer player(Options(true));
    ASSERT_TRUE(player.Usable());
    player.Load(Url("/media/video/sample.mp4"));
    player.Play();
    // Waits past the first version, so the checks run on a picture that has been updated.
    ASSERT_TRUE(RunUntil(player, [&] {
        const auto picture = player.Picture();
        return picture && picture->version >= 3;
    }));
    const auto picture = player.Picture();
    EXPECT_EQ(picture->width, 320);
    EXPECT_EQ(picture->height, 180);
    EXPECT_EQ(picture->order, PixelOrder::Bgrx);
    // 320 × 180 × 4 is 230400 bytes, so the rows follow each other without padding.
    ASSERT_EQ(picture->rgba.size(), 320u * 180u * 4u);
    // The test picture is colourful: far from a black or a single-coloured frame.
    std::size_t bright = 0;
    // Steps a pixel at a time and leaves out the fourth byte, the unused x of Bgrx. The sum of the
    // other three does not depend on their order.
    for (std::size_t i = 0; i < picture->rgba.size(); i += 4) {
        if (picture->rgba[i] + picture->rgba[i + 1] + picture->rgba[i + 2] > 200) ++bright;
    }
    // Dividing by 4 gives 57600 pixels, and by 4 again 14400: more than a quarter of the picture
    // has to be bright.
    EXPECT_GT(bright, picture->rgba.size() / 4 / 4);
}

}  // namespace
}  // namespace quillora
