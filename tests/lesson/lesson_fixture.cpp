/*
 * Builds the lesson scene that tests drive: canned replies go into a fake HTTP client, the launch
 * values are set, and frames are stepped until the rows exist. The scene's hooks push time into
 * the audio output and microphone and poll the HTTP client as frames run. Replies have to be
 * served before the frames that request them. The launch values are process-wide, so the scene
 * resets them on construction and again on destruction.
 */
#include "tests/lesson/lesson_fixture.hpp"

#include "playback/model_speed.hpp"

namespace quillora::testing {

using nlohmann::json;

namespace {
// Runs while `t` is being initialised, so it may read only members declared before `t`: http,
// audio, microphone and permissions. `videos` and `videoMaker` come later and are touched only
// inside the lambda, when a player is made.
EngineServices ServicesFor(LessonScene& s) {
    EngineServices services = SceneServices(s.http, s.audio, s.permissions, s.microphone.get());
    services.newVideoPlayer = [&s] {
        if (s.videoMaker) return s.videoMaker();
        auto player = std::make_unique<FakeVideoPlayer>();
        // The raw pointer is kept before ownership moves to the caller, so an entry is valid only
        // while the scene keeps that player. Players from `videoMaker` are not listed.
        s.videos.push_back(player.get());
        return std::unique_ptr<VideoPlayer>(std::move(player));
    };
    return services;
}
}  // namespace

LessonCore AddBareLesson(Element& parent) {
    const LessonCore lesson = BuildLessonCore(parent);
    LessonUI& ui = lesson.ui;
    // Each link gets a new child carrying the link's own name. A test that needs real geometry
    // binds its own element over it afterwards.
    for (Ref<Element>* link :
         {&ui.LessonSentenceListObj, &ui.LessonSentenceObj, &ui.LessonLineObj, &ui.LessonTitle,
          &ui.LessonSentenceRoot, &ui.OptionCharactorBtn, &ui.OptionMenuA, &ui.OptionMenuB,
          &ui.OptionMenuBBtnObj, &ui.SingleRecordUIRoot, &ui.StoryRecordUIRoot, &lesson.ctrl.SingleRecordUI})
        link->Bind(parent.AddChild(link->Name()));
    lesson.ctrl.MySys.Connect(lesson.ctrl, [](LessonCtrl&, std::string, const std::string&) {});
    return lesson;
}

// Both branches are spelled as unique_ptr<Microphone> because the conditional operator needs one
// common type. The voice is moved out only when there is one.
LessonScene::LessonScene(std::optional<WavData> voice)
    : LessonScene(voice ? std::unique_ptr<Microphone>(std::make_unique<WavFileMicrophone>(std::move(*voice)))
                        : std::unique_ptr<Microphone>(std::make_unique<NoMicrophone>())) {}

// `mic` must not be null: the clock hook calls it without a check. The hooks capture `this`, which
// holds because the class can be neither copied nor moved.
LessonScene::LessonScene(std::unique_ptr<Microphone> mic)
    : microphone(std::move(mic)), t(ServicesFor(*this)) {
    SystemLoadingCtrl::ResetForTests();
    SystemSetting::ResetForTests();
    SoundPlayMgn::ResetForTests();
    ModelSpeedChoice::ResetForTests();
    t->AddClockHook([this] {
        audio.Update(t->Clock().FrameTime());
        microphone->Update(t->Clock().Time());
    });
    t->AddPollHook([this] { http.Poll(); });
    RegisterScenes(*t);
}

LessonScene::~LessonScene() {
    SystemLoadingCtrl::ResetForTests();
    SystemSetting::ResetForTests();
    SoundPlayMgn::ResetForTests();
    ModelSpeedChoice::ResetForTests();
}

// Without a title the name_i18N key is left out altogether, which differs from a title of "" (an
// entry with an empty value).
json LessonScene::HeaderReply(std::vector<std::string> moduleIds, std::optional<std::string> title) {
    json modules = json::array();
    for (auto& id : moduleIds) modules.push_back({{"id", id}, {"type", "speak"}});
    json data = {{"id", "42"}, {"name", "lesson"}, {"modules", modules}};
    if (title) data["name_i18N"] = json::array({{{"language", "zh-TW"}, {"value", *title}}});
    return {{"data", data}, {"code", 0}, {"status", "ok"}, {"message", ""}};
}

json LessonScene::ModuleReply(const std::string& type, const std::vector<SentenceSpec>& sentences) {
    json list = json::array();
    for (std::size_t i = 0; i < sentences.size(); ++i) {
        const auto& s = sentences[i];
        json j = {{"no", s.no},
                  {"text", s.text},
                  {"audio", s.audio.empty() ? "http://media.test/" + std::to_string(i) + ".mp3" : s.audio}};
        if (s.name) j["name"] = *s.name;
        list.push_back(j);
    }
    return {{"data", {{"type", type}, {"id", "m1"}, {"sentences", list}}}, {"code", 0}};
}

void LessonScene::Serve(const std::string& type, const std::vector<SentenceSpec>& sentences) {
    http.ReplyText(Base() + "Lesson/42", HeaderReply({"m1"}).dump());
    http.ReplyText(Base() + "LessonModule/m1", ModuleReply(type, sentences).dump());
    for (std::size_t i = 0; i < sentences.size(); ++i) {
        // A sentence with an address of its own gets no reply here; the test has to serve it.
        // `mp3` is read now, so a test changes it before calling.
        if (sentences[i].audio.empty())
            http.ReplyBytes("http://media.test/" + std::to_string(i) + ".mp3", mp3);
    }
}

// `module` must have a "data" object, since it is const and indexed directly; "sentences" and
// "audio" may be absent.
void LessonScene::ServeModule(const json& module) {
    http.ReplyText(Base() + "Lesson/42", HeaderReply({"m1"}).dump());
    http.ReplyText(Base() + "LessonModule/m1", module.dump());
    for (const json& s : module["data"].value("sentences", json::array())) {
        const std::string audio = s.value("audio", "");
        if (audio.starts_with("http://media.test/")) http.ReplyBytes(audio, mp3);
    }
}

void LessonScene::OpenAndLoadModule(const json& module) {
    ServeModule(module);
    Open();
    const std::size_t count = module["data"].value("sentences", json::array()).size();
    // Thirty frames are the limit. If it is reached the method returns without an error, and the
    // test's own assertions have to notice. With no sentences the row count can match from the
    // start, so only the transfers and decoders hold the loop.
    for (int i = 0; i < 30 && (Rows().size() != count || http.InFlight() > 0 || Mp3Decoder::Pending() > 0);
         ++i)
        Step();
    Step();
}

// The values are set before LoadScene, so they are in place when the load starts. An empty lesson
// id leads to no request.
void LessonScene::Open(std::string lessonId, std::string token) {
    const Endpoints e = Endpoints::Current();
    SystemSetting::exeMode = e.runMode;
    SystemSetting::ApiLinkUrl = e.apiUrl;
    SystemSetting::SentenceLinkUrl = e.sentenceUrl;
    SystemSetting::ERSUrl = e.ersUrl;
    SystemLoadingCtrl::LessonID = std::move(lessonId);
    SystemLoadingCtrl::token = std::move(token);
    t->LoadScene("LessonSpeak");
}

void LessonScene::OpenAndLoad(const std::string& type, const std::vector<SentenceSpec>& sentences) {
    Serve(type, sentences);
    Open();
    for (int i = 0;
         i < 30 && (Rows().size() != sentences.size() || http.InFlight() > 0 || Mp3Decoder::Pending() > 0);
         ++i)
        Step();
    Step();
}

// Throws instead of returning null, so a missing element fails the test with its name in the
// message.
Element& LessonScene::Find(const std::string& name) {
    Element* e = t->Root().Find(name);
    if (e == nullptr) throw std::runtime_error("no element " + name);
    return *e;
}

void LessonScene::Tap(Element& e) {
    // The tap goes to a screen position, not to the element: a rect at (10, 20) sized 100 by 40 is
    // tapped at (60, 40).
    const Rect r = e.ScreenRect();
    t->Input().Tap({r.x + r.w / 2, r.y + r.h / 2});
    Step();
}

std::vector<Element*> LessonScene::ShownListChildren() {
    std::vector<Element*> out;
    Element& list = Find("LessonSentenceListObj");
    for (std::size_t i = 0; i < list.ChildCount(); ++i) {
        if (list.Child(i).Shown()) out.push_back(&list.Child(i));
    }
    return out;
}

}  // namespace quillora::testing
