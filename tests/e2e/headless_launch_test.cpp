/*
 * Runs the built quillora binary headless, as its own process, and checks its behaviour from
 * outside. HeadlessApp carries the conversation: a test sends one JSON command, parses the answer
 * and reads scene, log or element tree from it, then may quit and check the exit code. The
 * standard input test goes through a shell instead and searches the merged output. Saved state
 * lives in a temporary directory per test, so it carries over only where a test starts the app
 * twice on the same paths.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/headless_app.hpp"
#include "tests/support/test_engine.hpp"

namespace quillora {
namespace {

using nlohmann::json;
using testing::BinaryPath;
using testing::HeadlessApp;

TEST(HeadlessApp, DeepLinkOpensTheLessonSceneAndLogsTheLessonOnly) {
    // Declared before the app, so it is destroyed after it and the directory outlives the process
    // using it.
    testing::TempDir dir;
    // Port 9 on the loopback address normally has no listener, so the scene has to open and the id
    // be logged without any answer from the lesson service.
    HeadlessApp app(BinaryPath("quillora"), {},
                    {{"QUILLORA_DATA_DIR", (dir.Path() / "d").string()},
                     {"QUILLORA_CACHE_DIR", (dir.Path() / "c").string()},
                     {"QUILLORA_API_URL", "http://127.0.0.1:9/SarvettoAPI/api/"}});
    EXPECT_EQ(
        json::parse(app.Send(R"({"cmd":"open_url","text":"quillora://open?LessonId=42&token=t0ken"})"))["ok"],
        true);
    // The frame count starts at zero and open_url uses up none of it, so stepping 100 frames must
    // report exactly frame 100.
    const json step = json::parse(app.Send(R"({"cmd":"step","frames":100})"));
    EXPECT_EQ(step["scene"], "LessonSpeak");
    EXPECT_EQ(step["frame"], 100);
    const json log = json::parse(app.Send(R"({"cmd":"log"})"));
    // Has to stop the test here: indexing an empty const json array is undefined behaviour.
    ASSERT_FALSE(log["lines"].empty());
    EXPECT_EQ(log["lines"][0], "42");
    for (const auto& l : log["lines"]) EXPECT_EQ(l.get<std::string>().find("t0ken"), std::string::npos);
    EXPECT_EQ(json::parse(app.Send("{\"cmd\":\"quit\"}"))["ok"], true);
    EXPECT_EQ(app.Finish(), 0);
}

TEST(HeadlessApp, BadLinesAreAnsweredWithAnErrorAndTheAppGoesOn) {
    testing::TempDir dir;
    HeadlessApp app(BinaryPath("quillora"), {},
                    {{"QUILLORA_DATA_DIR", (dir.Path() / "d").string()},
                     {"QUILLORA_CACHE_DIR", (dir.Path() / "c").string()}});
    // In order: no JSON, JSON that is no object, an unknown command, a command of the wrong type,
    // a missing element, a negative count, and a wait that runs out after its 3 frames.
    const char* bad[] = {"not json",
                         "[1,2]",
                         R"({"cmd":"nope"})",
                         R"({"cmd":7})",
                         R"({"cmd":"tap","name":"Nothing"})",
                         R"({"cmd":"step","frames":-1})",
                         R"({"cmd":"until","name":"Nothing","max_frames":3})"};
    for (const char* line : bad) {
        const json answer = json::parse(app.Send(line));
        EXPECT_EQ(answer["ok"], false) << line;
        EXPECT_TRUE(answer["error"].is_string()) << line;
    }
    // The same process still answers, and the few frames spent on the failed wait have not taken
    // it past the title.
    const json tree = json::parse(app.Send(R"({"cmd":"tree"})"));
    EXPECT_EQ(tree["scene"], "TitleLoading");
    EXPECT_EQ(tree["root"]["name"], "Root");
    const json until =
        json::parse(app.Send(R"({"cmd":"until","name":"AppVersion","shown":false,"max_frames":200})"));
    EXPECT_EQ(until["ok"], true);
    EXPECT_EQ(until["scene"], "EveryDaySpeak");
}

TEST(HeadlessApp, TheTourOpensOnFirstUseAndOnceEndedStaysClosed) {
    testing::TempDir dir;
    const std::map<std::string, std::string> env = {{"QUILLORA_DATA_DIR", (dir.Path() / "d").string()},
                                                    {"QUILLORA_CACHE_DIR", (dir.Path() / "c").string()}};
    {
        // The inner scope ends the first process before its marker is read and before the second
        // one opens the same directories.
        HeadlessApp app(BinaryPath("quillora"), {}, env, /*firstUse=*/true);
        const json opened =
            json::parse(app.Send(R"({"cmd":"until","name":"FirstHelpUIObj","shown":true,"max_frames":400})"));
        ASSERT_EQ(opened["ok"], true) << opened.dump();
        EXPECT_EQ(opened["scene"], "EveryDaySpeak");
        // A timed-out wait is no failure here: it means the end control is not up yet, so the next
        // page is tapped. If it appears on the third wait, two taps were made. The bound keeps a
        // tour that never ends from looping forever.
        for (int i = 0; i < 8; ++i) {
            const json end = json::parse(
                app.Send(R"({"cmd":"until","name":"FirstHelpCtrlEnd","shown":true,"max_frames":30})"));
            if (end["ok"] == true) break;
            EXPECT_EQ(json::parse(app.Send(R"({"cmd":"tap","name":"FirstHelpCtrlNext"})"))["ok"], true);
        }
        EXPECT_EQ(json::parse(app.Send(R"({"cmd":"tap","name":"FirstHelpCtrlEnd"})"))["ok"], true);
        EXPECT_EQ(json::parse(app.Send(
                      R"({"cmd":"until","name":"FirstHelpUIObj","shown":false,"max_frames":5})"))["ok"],
                  true);
        EXPECT_EQ(json::parse(app.Send("{\"cmd\":\"quit\"}"))["ok"], true);
        EXPECT_EQ(app.Finish(), 0);
    }
    // The tour was ended on the daily screen: its marker is written, the lesson's is not.
    std::ifstream marker(dir.Path() / "d" / "first_daily.txt", std::ios::binary);
    // Compares the exact two bytes, a space and a newline; a missing file reads as an empty string
    // and fails too.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(marker), {}), " \n");
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "d" / "first.txt"));

    // First use is claimed again, so what the first run left in the shared directories is all that
    // can keep the tour closed.
    HeadlessApp again(BinaryPath("quillora"), {}, env, /*firstUse=*/true);
    // Waits for the title to go first; on the title screen a missing tour would prove nothing.
    const json scene =
        json::parse(again.Send(R"({"cmd":"until","name":"AppVersion","shown":false,"max_frames":400})"));
    EXPECT_EQ(scene["scene"], "EveryDaySpeak");
    const json reopened =
        json::parse(again.Send(R"({"cmd":"until","name":"FirstHelpUIObj","shown":true,"max_frames":60})"));
    EXPECT_EQ(reopened["ok"], false) << "the tour opened although it was ended before";
}

// make run hands the link over on standard input, so its token is not in the process list.
TEST(HeadlessApp, TheLinkCanComeOnStandardInput) {
    testing::TempDir dir;
    // The single quotes keep the shell from acting on the link's & and ?. Standard error is merged
    // in, so the token search below covers both streams.
    const std::string command =
        "printf '%s\\n' 'quillora://open?LessonId=L7&token=t0ken' | env QUILLORA_DATA_DIR='" +
        (dir.Path() / "d").string() + "' QUILLORA_CACHE_DIR='" + (dir.Path() / "c").string() +
        "' QUILLORA_API_URL=http://127.0.0.1:9/SarvettoAPI/api/ '" + BinaryPath("quillora") +
        "' --headless --open-url - --seconds 4 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    // A line longer than the buffer arrives in pieces, which the appending joins again before the
    // searches.
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    // A pipeline's status is that of its last command, here the app and not printf.
    EXPECT_EQ(::pclose(pipe), 0) << output;
    EXPECT_NE(output.find("L7"), std::string::npos) << output;
    EXPECT_NE(output.find("scene LessonSpeak"), std::string::npos) << output;
    EXPECT_EQ(output.find("t0ken"), std::string::npos) << output;

    // Standard input cannot carry both the link and the control channel; an empty one has no link.
    const std::string both =
        "'" + BinaryPath("quillora") + "' --headless --control - --open-url - </dev/null 2>&1";
    const std::string none = "'" + BinaryPath("quillora") + "' --headless --open-url - </dev/null 2>&1";
    for (const std::string& bad : {both, none}) {
        FILE* p = ::popen(bad.c_str(), "r");
        ASSERT_NE(p, nullptr);
        // Reads to the end so that the app can neither block on a full pipe nor be cut off while
        // writing.
        while (std::fgets(buffer, sizeof buffer, p) != nullptr) {}
        const int status = ::pclose(p);
        // pclose gives a wait status, not the exit code: on Linux an exit with 2 arrives as 512.
        // WIFEXITED also rules out death by a signal.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << bad;
    }
}

TEST(HeadlessApp, TheHostBridgesDebugPanelShowsWhenAskedForAndCallsTheHost) {
    testing::TempDir dir;
    HeadlessApp app(BinaryPath("quillora"), {},
                    {{"QUILLORA_DATA_DIR", (dir.Path() / "d").string()},
                     {"QUILLORA_CACHE_DIR", (dir.Path() / "c").string()},
                     {"QUILLORA_SENTENCE_URL", "http://127.0.0.1:9/dailysentence/"},
                     {"QUILLORA_HOST_DEBUG", "1"}});
    ASSERT_EQ(
        json::parse(app.Send(R"({"cmd":"until","name":"AppVersion","shown":false,"max_frames":400})"))["ok"],
        true);
    app.Send(R"({"cmd":"step","frames":2})");
    const json tree = json::parse(app.Send(R"({"cmd":"tree"})"));
    // Both entries must exist before the second is indexed below.
    ASSERT_EQ(tree["gui"].size(), 2u) << tree["gui"].dump();
    EXPECT_EQ(tree["gui"][1]["caption"], "呼叫 Android 2");
    // The answer is dropped; the check after the tap looks at the last line, so earlier ones do
    // not matter.
    app.Send(R"({"cmd":"log"})");
    // Taps by position, so the received path shows that the point (300, 50) falls on the second
    // button.
    const json tap = json::parse(app.Send(R"({"cmd":"tap_at","x":300,"y":50})"));
    EXPECT_EQ(tap["received"], "OnGUI/呼叫 Android 2");
    const json log = json::parse(app.Send(R"({"cmd":"log"})"));
    ASSERT_FALSE(log["lines"].empty());
    EXPECT_EQ(log["lines"].back(),
              "host call com.brevik.quillora.quillora.MyLesson.UnityMethod2(測試 UnityMethod2!)");
    // The host's calls arrive by name at the probe.
    EXPECT_EQ(json::parse(app.Send(
                  R"({"cmd":"send","name":"HostMessageProbe","method":"UnityMethod2","arg":"hello"})"))["ok"],
              true);
    // The ok above covers the sending; this line shows that the method ran and got its argument
    // unchanged.
    EXPECT_EQ(json::parse(app.Send(R"({"cmd":"log"})"))["lines"].back(), "hello");
}

}  // namespace
}  // namespace quillora
