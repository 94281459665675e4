#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/endpoints.hpp"
#include "app/system_loading_ctrl.hpp"
#include "app/system_setting.hpp"
#include "arbiter/sound_play_mgn.hpp"
#include "lesson/lesson_ctrl.hpp"
#include "lesson/lesson_root.hpp"
#include "lesson/lesson_screen.hpp"
#include "lesson/lesson_sentence_btn.hpp"
#include "lesson/lesson_ui.hpp"
#include "platform/audio/audio_output.hpp"
#include "platform/audio/microphone.hpp"
#include "platform/audio/sound_source.hpp"
#include "platform/http/fake_http.hpp"
#include "platform/video/fake_video_player.hpp"
#include "scenes/scenes.hpp"
#include "tests/support/mp3_fixture.hpp"
#include "tests/support/test_engine.hpp"

namespace quillora::testing {

struct SentenceSpec {
    SentenceSpec(std::string t, std::optional<std::string> n = std::nullopt, int number = 0,
                 std::string a = {})
        : text(std::move(t)), name(std::move(n)), no(number), audio(std::move(a)) {}
    SentenceSpec(const char* t) : SentenceSpec(std::string(t)) {}
    std::string text;
    std::optional<std::string> name;
    int no = 0;
    std::string audio;  // empty: "http://media.test/<index>.mp3"
};

// The loader, the flow controller and the screen builder as the scene binds them to each other,
// every element they need a bare child of `parent`, and the title told to nobody: for a test of
// one of their behaviours without the screen around them.
LessonCore AddBareLesson(Element& parent);

// The lesson scene on a test engine with canned lesson-service replies, the null audio output
// and the process-wide values as they stand after start-up.
class LessonScene {
public:
    // `voice`: what the microphone hears from the start of each recording (mono, 8 kHz);
    // none: no microphone at all.
    explicit LessonScene(std::optional<WavData> voice = std::nullopt);
    // With a microphone of the test's own.
    explicit LessonScene(std::unique_ptr<Microphone> mic);
    ~LessonScene();

    // The two replies of a lesson whose module holds `sentences`.
    static nlohmann::json HeaderReply(std::vector<std::string> moduleIds,
                                      std::optional<std::string> title = "Lesson");
    static nlohmann::json ModuleReply(const std::string& type, const std::vector<SentenceSpec>& sentences);

    std::string Base() const { return Endpoints::Current().apiUrl; }
    // Serves a lesson "42" with module "m1" and one MP3 per sentence.
    void Serve(const std::string& type, const std::vector<SentenceSpec>& sentences);
    // The same with a module reply of the test's own (made from ModuleReply and added to): one
    // MP3 for each sentence's audio address on media.test.
    void ServeModule(const nlohmann::json& module);
    // Opens and runs frames until the rows of ServeModule's module are built and have their audio.
    void OpenAndLoadModule(const nlohmann::json& module);
    // Sets the launch state and loads LessonSpeak (the load starts in the first frame).
    void Open(std::string lessonId = "42", std::string token = "tok");
    // Opens and runs frames until the rows are built and their audio has arrived.
    void OpenAndLoad(const std::string& type, const std::vector<SentenceSpec>& sentences);

    void Step(int frames = 1) { t.Step(frames); }
    Element& Find(const std::string& name);
    // A tap at the element's centre, through hit testing, and one frame.
    void Tap(Element& e);
    void Tap(const std::string& name) { Tap(Find(name)); }

    LessonCtrl& Ctrl() { return *Find("LessonCtrl").GetComponent<LessonCtrl>(); }
    LessonUI& UI() { return *Find("LessonUI").GetComponent<LessonUI>(); }
    LessonRoot& Root() { return *Find("LessonRoot").GetComponent<LessonRoot>(); }
    std::vector<Element*> Rows() { return {UI().LessonSentenceList.begin(), UI().LessonSentenceList.end()}; }
    LessonSentenceBtn& Row(std::size_t i) { return *Rows().at(i)->GetComponent<LessonSentenceBtn>(); }
    // Children of the list container that are shown, in order (rows and lines).
    std::vector<Element*> ShownListChildren();

    FakeHttp http;
    NullAudioOutput audio;
    std::unique_ptr<Microphone> microphone;
    FixedPermissions permissions{true};
    TestEngine t;
    std::vector<std::uint8_t> mp3 = MakeMp3(0.6f);
    // The back ends of the scene's video players, as they are made (on a player's first load).
    std::vector<FakeVideoPlayer*> videos;
    // Set: the video back end the scene makes instead of a fake.
    std::function<std::unique_ptr<VideoPlayer>()> videoMaker;
};

}  // namespace quillora::testing
