#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "calendar/calendar_ui.hpp"
#include "daily/every_day_sentence_ctrl.hpp"
#include "daily/every_day_sentences_page.hpp"
#include "daily/every_day_speak_record.hpp"
#include "daily/every_day_speak_record_ui.hpp"
#include "daily/every_day_speak_sound.hpp"
#include "daily/record_rusult_beta.hpp"
#include "daily/sentence_list.hpp"
#include "daily/sentence_slider.hpp"
#include "daily/speak_ui_mask.hpp"
#include "platform/audio/audio_output.hpp"
#include "platform/audio/microphone.hpp"
#include "platform/audio/sound_source.hpp"
#include "platform/http/fake_http.hpp"
#include "tests/support/mp3_fixture.hpp"
#include "tests/support/test_engine.hpp"

namespace quillora::testing {

// One sentence of a day file.
struct DaySentence {
    DaySentence(std::string e, std::string c, int n, std::string d = {})
        : en(std::move(e)), cht(std::move(c)), no(n), date(std::move(d)) {}
    std::string en;
    std::string cht;
    int no = 0;
    std::string date;  // empty: the day's own yyyymmdd
};

// The daily scene on a test engine: canned replies from the daily sentence store and the
// scorer, the null audio output, a WAV-fed microphone, real PNG/JPEG decoding, and a fixed
// local date.
class DailyScreen {
public:
    // `voice`: what the microphone hears from the start of each recording (mono, 8 kHz).
    explicit DailyScreen(std::optional<WavData> voice = std::nullopt, int width = 720, int height = 1280);
    ~DailyScreen();

    // The device's date from now on (noon, local time).
    void SetToday(int year, int month, int day);
    std::string StoreBase() const;
    std::string ScorerBase() const;
    std::string DayUrl(int year, int month, int day) const;
    static std::string DayFile(int year, int month, int day, const std::vector<DaySentence>& sentences);
    // Five sentences "<day> sentence <n>." with translations and an MP3 for each.
    static std::vector<DaySentence> FiveSentences(const std::string& tag);
    void ServeDay(int year, int month, int day, const std::vector<DaySentence>& sentences, int delay = 1);
    void ServeAudio(int year, int month, int day, int no, int delay = 1);

    // The process-wide addresses and run mode as start-up leaves them, then the scene loads.
    // The scene's own SystemSetting sets the run mode again one frame after its start (from
    // the build and QUILLORA_RUN_MODE): OpenOn puts `runMode` back after that.
    void Open(const std::string& runMode = "official");
    // Opens on `today` with its five sentences served, and runs until they are on the pages.
    void OpenOn(int year, int month, int day, const std::string& runMode = "official");
    void Step(int frames = 1, float dt = 1.0f / 30.0f) { t.Step(frames, dt); }
    // Runs frames until no request is in flight (at most `frames`).
    void Settle(int frames = 60);

    Element& Find(const std::string& name);
    Element& FindPath(const std::string& path);
    // A tap at the element's centre, through hit testing, and one frame.
    void Tap(Element& e);
    void Tap(const std::string& name) { Tap(Find(name)); }

    EveryDaySentenceCtrl& Ctrl() {
        return *Find("EveryDaySentenceCtrl").GetComponent<EveryDaySentenceCtrl>();
    }
    LoadEveryDaySentence& Loader() {
        return *Find("LoadEveryDaySentence").GetComponent<LoadEveryDaySentence>();
    }
    SentenceSlider& Slider() { return *Find("SentenceSlider").GetComponent<SentenceSlider>(); }
    Element& Core() { return Find("SentenceSliderCore"); }
    Element& PageElement(std::size_t i) { return Find("SentenceUIObj" + std::to_string(i)); }
    EveryDaySentencesPage& Page(std::size_t i) {
        return *PageElement(i).GetComponent<EveryDaySentencesPage>();
    }
    std::string PageText(std::size_t i) { return Page(i).MyText->GetLabel()->text; }
    SentenceListRoot& List() { return *Find("CanlendarList").GetComponent<SentenceListRoot>(); }
    SpeakUIMask& Masks() { return *Find("SpeakUIMask").GetComponent<SpeakUIMask>(); }
    CalendarUI& Calendar() { return *Find("CalendarUI").GetComponent<CalendarUI>(); }
    MyDateBtn& DayButton(int day) {
        return *Find("CalendarDaysBtn" + std::to_string(day)).GetComponent<MyDateBtn>();
    }
    EveryDaySpeakSound& Sound() { return *Find("EveryDaySpeakSound").GetComponent<EveryDaySpeakSound>(); }
    EveryDaySpeakRecord& Record() { return *Find("EveryDaySpeakRecord").GetComponent<EveryDaySpeakRecord>(); }
    EveryDaySpeakRecordUI& Panel() {
        return *Find("EveryDaySpeakRecordRoot").GetComponent<EveryDaySpeakRecordUI>();
    }
    RecordRusultBeta& Beta() { return *Find("EveryDaySpeakRecordRoot").GetComponent<RecordRusultBeta>(); }
    bool Shown(const std::string& name) { return Find(name).ActiveInTree(); }
    // Which of the panel's four steps is shown.
    std::string PanelStep();

    FakeHttp http;
    NullAudioOutput audio;
    std::unique_ptr<Microphone> microphone;
    FixedPermissions permissions{true};
    TestEngine t;
    std::vector<std::uint8_t> mp3 = MakeMp3(0.6f);
};

// A picture's bytes, made with SDL_image: `width` × `height` of one colour.
std::vector<std::uint8_t> MakePng(int width, int height, Color color);
std::vector<std::uint8_t> MakeJpeg(int width, int height, Color color);

}  // namespace quillora::testing
