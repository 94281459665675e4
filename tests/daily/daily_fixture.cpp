/*
 * Runs the daily scene on a test engine with canned HTTP replies, a null audio output and a
 * microphone fed from samples, so that a test can drive it frame by frame. A test serves a day
 * first, then opens the scene, then steps frames; replies come due through the poll hook, while
 * sound and microphone advance through the clock hook. Values that live for the whole process are
 * reset when a screen is built and again when it goes, so two screens alive at once share them.
 */
#include "tests/daily/daily_fixture.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <ctime>
#include <nlohmann/json.hpp>

#include "app/endpoints.hpp"
#include "app/system_loading_ctrl.hpp"
#include "app/system_setting.hpp"
#include "arbiter/sound_play_mgn.hpp"
#include "platform/render/image_decoder.hpp"
#include "playback/model_speed.hpp"
#include "scenes/scenes.hpp"

namespace quillora::testing {

using nlohmann::json;

namespace {

// Called from the constructor's initializer list, before `t` exists. What it reads is declared
// ahead of `t` in the header, so those members are built before the engine that is given them and
// destroyed after it.
EngineServices ServicesFor(DailyScreen& s) {
    EngineServices services = SceneServices(s.http, s.audio, s.permissions, s.microphone.get());
    services.decodeImage = [](std::span<const std::uint8_t> bytes, const PictureLimits& limits) {
        return DecodePicture(bytes, limits);
    };
    return services;
}

void ResetProcessValues() {
    SystemLoadingCtrl::ResetForTests();
    SystemSetting::ResetForTests();
    SoundPlayMgn::ResetForTests();
    EveryDaySentenceCtrl::ResetForTests();
    ModelSpeedChoice::ResetForTests();
}

std::vector<std::uint8_t> SavePicture(int width, int height, Color color, bool png) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (s == nullptr) return {};
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, color.r, color.g, color.b, color.a));
    // Twice the raw RGBA size plus 4096: a 48 by 20 picture gets 7680 + 4096 = 11776 bytes. The
    // memory stream cannot grow, so the room has to be there before encoding.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * 8 + 4096);
    SDL_RWops* rw = SDL_RWFromMem(out.data(), static_cast<int>(out.size()));
    const int rc = png ? IMG_SavePNG_RW(s, rw, 0) : IMG_SaveJPG_RW(s, rw, 0, 90);
    // The position after saving is the encoded length. The 0 passed to the savers keeps the stream
    // open, so it can still be asked here.
    const Sint64 size = SDL_RWtell(rw);
    SDL_RWclose(rw);
    SDL_FreeSurface(s);
    if (rc != 0 || size <= 0) return {};
    out.resize(static_cast<std::size_t>(size));
    return out;
}

}  // namespace

std::vector<std::uint8_t> MakePng(int width, int height, Color color) {
    return SavePicture(width, height, color, true);
}
std::vector<std::uint8_t> MakeJpeg(int width, int height, Color color) {
    return SavePicture(width, height, color, false);
}

DailyScreen::DailyScreen(std::optional<WavData> voice, int width, int height)
    : microphone(voice ? std::unique_ptr<Microphone>(std::make_unique<WavFileMicrophone>(std::move(*voice)))
                       : std::unique_ptr<Microphone>(std::make_unique<NoMicrophone>())),
      t(ServicesFor(*this), width, height) {
    ResetProcessValues();
    t->AddClockHook([this] {
        audio.Update(t->Clock().FrameTime());
        microphone->Update(t->Clock().Time());
    });
    t->AddPollHook([this] { http.Poll(); });
    RegisterScenes(*t);
}

DailyScreen::~DailyScreen() { ResetProcessValues(); }

void DailyScreen::SetToday(int year, int month, int day) {
    std::tm local{};
    // std::tm counts years from 1900 and months from 0, so 1 May 2018 is 118, 4, 1. The negative
    // tm_isdst lets mktime work out daylight saving for that date.
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = 12;
    local.tm_isdst = -1;
    t->SetFixedLocalTime(std::mktime(&local));
}

std::string DailyScreen::StoreBase() const { return Endpoints::Current().sentenceUrl; }
std::string DailyScreen::ScorerBase() const { return Endpoints::Current().ersUrl; }

std::string DailyScreen::DayUrl(int year, int month, int day) const {
    return LoadEveryDaySentence::DayFileAddress(StoreBase(), year, month, day);
}

std::string DailyScreen::DayFile(int year, int month, int day, const std::vector<DaySentence>& sentences) {
    char date[16];
    std::snprintf(date, sizeof date, "%04d%02d%02d", year, month, day);
    json data = json::array();
    for (const auto& s : sentences) {
        // A sentence with a date of its own keeps it, even a malformed one; the others get the
        // day's eight digits, such as 20180501.
        data.push_back(
            {{"Date", s.date.empty() ? date : s.date}, {"TextEn", s.en}, {"TextCht", s.cht}, {"No", s.no}});
    }
    return json{{"Data", data}}.dump();
}

std::vector<DaySentence> DailyScreen::FiveSentences(const std::string& tag) {
    std::vector<DaySentence> out;
    for (int n = 1; n <= 5; ++n)
        out.emplace_back(tag + " sentence " + std::to_string(n) + ".", "第" + std::to_string(n) + "句中文",
                         n);
    return out;
}

void DailyScreen::ServeDay(int year, int month, int day, const std::vector<DaySentence>& sentences,
                           int delay) {
    const std::string body = DayFile(year, month, day, sentences);
    http.Reply(DayUrl(year, month, day),
               FakeReply{200, std::vector<std::uint8_t>(body.begin(), body.end()), "", delay});
    for (const auto& s : sentences) {
        if (s.date.empty()) ServeAudio(year, month, day, s.no, delay);
    }
}

void DailyScreen::ServeAudio(int year, int month, int day, int no, int delay) {
    char path[64];
    std::snprintf(path, sizeof path, "%04d/%02d/%02d_%d.mp3", year, month, day, no);
    // The clip is copied into the reply, so a test that wants another `mp3` sets it before the day
    // is served, or serves the audio again.
    http.Reply(StoreBase() + path, FakeReply{200, mp3, "", delay});
}

void DailyScreen::Open(const std::string& runMode) {
    const Endpoints e = Endpoints::Current();
    SystemSetting::exeMode = runMode;
    SystemSetting::ApiLinkUrl = e.apiUrl;
    SystemSetting::SentenceLinkUrl = e.sentenceUrl;
    SystemSetting::ERSUrl = e.ersUrl;
    t->LoadScene("EveryDaySpeak");
}

void DailyScreen::OpenOn(int year, int month, int day, const std::string& runMode) {
    // The date and the replies have to be in place before the scene loads and asks for today's
    // file.
    SetToday(year, month, day);
    ServeDay(year, month, day, FiveSentences("Today"));
    Open(runMode);
    Step();
    Settle();
    Step();
    SystemSetting::exeMode = runMode;
}

void DailyScreen::Settle(int frames) {
    // The bound keeps a slow reply from holding the test: one due in 100 frames is still in flight
    // after the default 60.
    for (int i = 0; i < frames && http.InFlight() > 0; ++i) Step();
}

Element& DailyScreen::Find(const std::string& name) {
    Element* e = t->Root().Find(name);
    if (e == nullptr) throw std::runtime_error("no element " + name);
    return *e;
}

Element& DailyScreen::FindPath(const std::string& path) {
    Element* e = t->Root().FindPath(path);
    if (e == nullptr) throw std::runtime_error("no element at " + path);
    return *e;
}

void DailyScreen::Tap(Element& e) {
    const Rect r = e.ScreenRect();
    t->Input().Tap({r.x + r.w / 2, r.y + r.h / 2});
    Step();
}

std::string DailyScreen::PanelStep() {
    for (const char* n : {"EveryDaySpeakRecordStart", "EveryDaySpeakRecordIng", "EveryDaySpeakRecordSend",
                          "EveryDaySpeakRecordRusult"}) {
        if (Shown(n)) return n;
    }
    return "none";
}

}  // namespace quillora::testing
