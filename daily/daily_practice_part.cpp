#include <string>

#include "daily/call_canlendar_btn.hpp"
#include "daily/daily_load_view.hpp"
#include "daily/daily_screen.hpp"
#include "daily/every_day_sentence_ctrl.hpp"
#include "daily/every_day_speak_record.hpp"
#include "daily/every_day_speak_record_ui.hpp"
#include "daily/every_day_speak_sound.hpp"
#include "daily/record_rusult_beta.hpp"
#include "daily/speak_animations.hpp"
#include "daily/speak_ui_mask.hpp"
#include "platform/core/engine.hpp"
#include "speech/feedback_part.hpp"
#include "speech/record_level_meter.hpp"
#include "speech/result_feedback.hpp"
#include "speech/word_card.hpp"
#include "ui/controls.hpp"
#include "ui/kit.hpp"
#include "ui/style.hpp"

namespace quillora {

namespace {

constexpr float ButtonHeight = 112;
constexpr float PanelHeight = 600;

// A control centred `y` units above the panel's bottom edge: its own picture, a caption under it.
Element& Control(Element& parent, std::string name, const char* picture, float size, std::string caption,
                 Vec2 at, float captionFont = style::SmallFont) {
    Element& control = ui::PictureButton(parent, std::move(name), picture, {0.5f, 0}, {size, size}, at);
    control.SetPivot({0.5f, 0.5f});
    ui::CaptionUnder(control, std::move(caption), {420, 44}, 12, captionFont);
    return control;
}

// A veil over a control, shown and hidden with it, that takes its taps (and keys) while the
// control has nothing to act on: its own tap does nothing, so the control's is never reached.
Element& NoSentenceCover(Element& control, DailyLoadView& view, float cornerRadius = 0) {
    Element& cover = kit::Fill(control, control.Name() + "Cover");
    cover.AddImage("", style::ButtonVeil).cornerRadius = cornerRadius;
    cover.SetRaycastTarget(true);
    cover.OnTap(view, &DailyLoadView::NothingToDo, "NothingToDo");
    cover.Hide();
    return cover;
}

// One of the two half-width buttons of the bottom bar: an icon and a caption side by side.
Element& BarButton(Element& bar, std::string name, bool right, float width, const char* picture, Color tint,
                   std::string caption) {
    ui::IconCaptionLook look;
    look.iconTint = tint;
    look.icon = {{0.5f, 0.5f}, {64, 64}, {-76, 0}};
    look.caption = {{0.5f, 0.5f}, {200, 56}, {72, 0}};
    const float x = right ? 1.0f : 0.0f;
    return ui::IconCaptionButton(bar, std::move(name), {{x, 0}, {width * 0.5f, ButtonHeight}}, picture,
                                 "MyIcon", std::move(caption), look);
}

// The result: the band picture (or, in the run mode "beta", the detailed result) above the
// retry and replay controls.
void BuildResult(Element& panel, EveryDaySpeakRecordUI& ui, RecordRusultBeta& beta, float width) {
    Element& result = kit::Fill(panel, "EveryDaySpeakRecordRusult");
    Element& band = kit::Place(result, "RecordRusultImage", {0.5f, 0}, {120, 120}, {-200, 402});
    band.AddImage("score_none", style::White);
    // Beside the band the score, under them the sentence with its words coloured by their
    // scores; what to do next on the panel's top line (the details of the run mode "beta" show
    // the words themselves, with the scorer's picture).
    auto& feedback = result.AddComponent<ResultFeedback>();
    feedback.WordFontSize = 28;
    Element& number = kit::Place(result, "ResultScoreNumber", {0.5f, 0}, {180, 120}, {-30, 402});
    kit::Text(number, "", 64, style::Ink, TextAlign::Left).bold = true;
    Element& words = kit::Place(result, "ResultWords", {0.5f, 0}, {width - 64, 80}, {0, 318});
    Element& advice = kit::Place(panel, "ResultAdvice", {0.5f, 1}, {width - 64, 44}, {0, -18});
    kit::Text(advice, "", style::SmallFont, style::Ink, TextAlign::Center).bold = true;
    feedback.ScoreNumber = &number;
    feedback.WordsRoot = &words;
    feedback.Advice = &advice;
    BuildNotices(feedback, panel, "", {0.5f, 1}, {width - 64, 52}, {0, -14});
    feedback.Clear();
    ui.Feedback = feedback;
    ui.RecordRusultImage = band;
    beta.RecordRusultImage = band;
    for (int i = 0; i < 4; ++i) ui.ResultIcon[static_cast<std::size_t>(i)] = style::picture::BandPictures[i];

    Element& details = kit::Place(result, "RecordRusultRoot", {0.5f, 0}, {width - 64, 220}, {0, 310});
    Element& score = kit::Place(details, "RecordRusultScore", {0, 1}, {width - 64, 60}, {0, 0});
    Label& scoreText = kit::Text(score, "", style::CaptionFont, style::Ink, TextAlign::Center);
    scoreText.lineSpacing = 1.2f;
    scoreText.valign = TextVAlign::Top;
    Element& picture = kit::Place(details, "RecordRusultScoreImage", {0.5f, 0}, {width - 64, 150}, {0, 0});
    picture.AddRawImage().preserveAspect = true;
    details.Hide();
    beta.RecordRusultRoot = details;
    beta.RecordRusultScore = score;
    beta.RecordRusultScoreImage = picture;

    Element& retry = Control(result, "RetryRecordBtn", style::picture::Retry, 96, "再試一次", {-200, 262},
                             style::CaptionFont);
    retry.OnTap(ui, &EveryDaySpeakRecordUI::RetryRecord, "RetryRecord");
    Element& replay = Control(result, "ReplayRecordBtn", style::picture::Play, 96, "聽我的錄音", {200, 262},
                              style::CaptionFont);
    replay.OnTap(ui, &EveryDaySpeakRecordUI::ReplayRecord, "ReplayRecord");
    auto& replayPicture = replay.AddComponent<RecordRusultRePlay>();
    // PlayBtn shows while the recording plays: the pause sign; otherwise the play sign.
    replayPicture.PlayBtn = style::picture::Pause;
    replayPicture.PauseBtn = style::picture::Play;
    replayPicture.SpeakRecordUI = ui;
    // Between them, the sentence's model and then the take.
    Element& compare =
        Control(result, "CompareBtn", style::picture::Compare, 96, "對照聽", {0, 262}, style::CaptionFont);
    AddCompareBtn(compare, ui);
    ui.EveryDaySpeakRecordRusult = result;
    result.Hide();
}

}  // namespace

DailyPracticePart BuildDailyPractice(Element& root, const DailyCore& core, const DailyPagesPart& pages) {
    const float width = root.TheEngine().LayoutWidth();
    SpeakUIMask& masks = pages.masks;

    // The record panel: shut 600 units below the screen's bottom, open 30 below it, so that
    // its upper part shows above the bottom bar.
    Element& panel = kit::Place(root, "EveryDaySpeakRecordRoot", {0.5f, 0}, {width, PanelHeight}, {0, -600});
    panel.AddImage("", style::Surface).cornerRadius = 36;
    panel.SetRaycastTarget(true);
    panel.AddSoundSource();
    auto& ui = panel.AddComponent<EveryDaySpeakRecordUI>();
    auto& beta = panel.AddComponent<RecordRusultBeta>();
    ui.MyResultBeta = beta;
    ui.CallMask = masks;
    ui.Days = core.loader;

    Element& hint = kit::Place(panel, "EveryDaySpeakRecordHint", {0.5f, 1}, {width - 64, 44}, {0, -18});
    kit::Text(hint, "看著上面的句子，按下麥克風大聲唸出來", style::CaptionFont, style::InkSoft,
              TextAlign::Center);
    ui.StepHint = hint;

    constexpr Vec2 centre{0, 380};
    // Ready. Starting also covers the pages (so the sentence stays the one in view), the
    // audio button (so the model does not play into the microphone) and the close button
    // until the score is back.
    Element& start =
        Control(panel, "EveryDaySpeakRecordStart", style::picture::Record, 150, "點擊開始錄音", centre);
    // The masks go on first, so that a start refused for want of a microphone can lift them.
    start.OnTap(masks, &SpeakUIMask::SentenseMaskOn, "SentenseMaskOn");
    start.AlsoOnTap(masks, &SpeakUIMask::SoundbtnMaskOn, "SoundbtnMaskOn");
    start.AlsoOnTap(masks, &SpeakUIMask::RecordbtnMaskOn, "RecordbtnMaskOn");
    start.AlsoOnTap(ui, &EveryDaySpeakRecordUI::StartRecord, "StartRecord");
    start.BindKey(Key::R);
    ui.EveryDaySpeakRecordStart = start;

    // Recording: a pulsing halo behind the stop control.
    Element& recording = kit::Place(panel, "EveryDaySpeakRecordIng", {0.5f, 0}, {150, 150}, centre);
    recording.SetPivot({0.5f, 0.5f});
    recording.SetAnchoredPosition(centre);
    Element& halo = kit::Place(recording, "RecordPulse", {0.5f, 0.5f}, {170, 170});
    halo.AddImage("", style::RecordHalo).cornerRadius = 85;
    halo.AddComponent<EveryDaySpeakRecordAni>();
    Element& stop = kit::Fill(recording, "EveryDaySpeakRecordStop");
    stop.AddImage(style::picture::Stop, style::White);
    ui::CaptionUnder(recording, "錄音中… 唸完點擊結束", {420, 44}, 22, style::SmallFont, style::Record);
    recording.OnTap(ui, &EveryDaySpeakRecordUI::EndRecord, "EndRecord");
    recording.AlsoOnTap(masks, &SpeakUIMask::SentenseMaskOff, "SentenseMaskOff");
    recording.AlsoOnTap(masks, &SpeakUIMask::SoundbtnMaskOff, "SoundbtnMaskOff");
    recording.BindKey(Key::R);
    // Beside the stop control, what the microphone hears.
    BuildRecordLevelMeter(recording, ui, {{205, 0}, 200, ""});
    recording.Hide();
    ui.EveryDaySpeakRecordIng = recording;

    Element& sending = Control(panel, "EveryDaySpeakRecordSend", "sending_1", 150, "評分中，請稍候…", centre);
    sending.AddComponent<EveryDaySpeakRecordSendAni>().StateIcon = {"sending_1", "sending_2", "sending_3"};
    sending.Hide();
    ui.EveryDaySpeakRecordSend = sending;

    BuildResult(panel, ui, beta, width);

    // The bottom bar with the sentence audio button and the button that opens the panel; the
    // close button takes the opener's place while the panel is open.
    Element& bar = kit::BottomBand(root, "EveryDaySpeakButtons", 0, ButtonHeight);
    bar.AddImage("", style::Surface);
    Element& line = kit::TopBand(bar, "EveryDaySpeakButtonsLine", 0, 2);
    line.AddImage("", style::Divider);

    Element& soundButton =
        BarButton(bar, "EveryDaySpeakSound", false, width, style::picture::Play, style::White, "聽發音");
    soundButton.AddSoundSource();
    auto& sound = soundButton.AddComponent<EveryDaySpeakSound>();
    sound.SentencePage = pages.slider;
    sound.NowSentenceDate = core.loader;
    sound.MyIcon = soundButton.Child(0);
    sound.PlayBtn = style::picture::Pause;
    sound.PauseBtn = style::picture::Play;
    soundButton.OnTap(sound, &EveryDaySpeakSound::clickAction, "clickAction");
    // The sentence in view plays as a lesson's current row does.
    soundButton.BindKey(Key::Space);
    soundButton.BindKey(Key::Enter);

    Element& recordButton =
        BarButton(bar, "EveryDaySpeakRecord", true, width, style::picture::Record, style::White, "開口練習");
    auto& record = recordButton.AddComponent<EveryDaySpeakRecord>();
    recordButton.OnTap(record, &EveryDaySpeakRecord::OpenRecordUI, "OpenRecordUI");
    recordButton.AlsoOnTap(record, &EveryDaySpeakRecord::StartByKey, "StartByKey");
    recordButton.BindKey(Key::R);
    record.RecordStart = &start;
    Element& close =
        BarButton(bar, "EveryDaySpeakRecordClose", true, width, "down", style::BrandDeep, "收起");
    close.OnTap(record, &EveryDaySpeakRecord::CloseRecordUI, "CloseRecordUI");
    close.Hide();
    Element& divider = kit::Place(bar, "EveryDaySpeakButtonsDivider", {0.5f, 0.5f}, {2, 64});
    divider.AddImage("", style::Divider);
    record.SpeakRecordUI = ui;
    record.SpeakSoundBtn = sound;
    ui.ModelSound = &sound;
    record.EveryDaySpeakRecordRoot = panel;
    record.CallCanlendarBtn = pages.calendarButton.Owner();
    record.SliderHintText = pages.sliderHint;
    record.EveryDaySentencesRoot = pages.sentencesRoot;
    record.EveryDaySpeakRecordClose = close;

    // Shown, the two masks dim their button and take its taps.
    Element& soundMask = kit::Place(bar, "SoundbtnMask", {0, 0}, {width * 0.5f, ButtonHeight});
    soundMask.AddImage("", style::ButtonVeil);
    soundMask.SetRaycastTarget(true);
    soundMask.Hide();
    Element& recordMask = kit::Place(bar, "RecordbtnMask", {1, 0}, {width * 0.5f, ButtonHeight});
    recordMask.AddImage("", style::ButtonVeil);
    recordMask.SetRaycastTarget(true);
    recordMask.Hide();
    masks.SoundbtnMask = soundMask;
    masks.RecordbtnMask = recordMask;

    // Without a sentence on the page in view (the day still loading or not to be had, a page the
    // day has no sentence for) there is nothing to hear or to practise.
    auto& loadView = kit::Place(root, "DailyLoadView", {0, 0}, {0, 0}).AddComponent<DailyLoadView>();
    loadView.Loader = core.loader;
    loadView.Sound = sound;
    loadView.States = pages.loadStates;
    loadView.PagesCover = pages.pagesCover;
    loadView.NoSentenceCovers.Add(NoSentenceCover(soundButton, loadView));
    loadView.NoSentenceCovers.Add(NoSentenceCover(recordButton, loadView));
    loadView.NoSentenceCovers.Add(NoSentenceCover(start, loadView, 75));

    // A tap on a coloured word of the result opens its card, over the whole screen.
    ui.Feedback->Card = &BuildWordCard(root);
    return {ui, sound};
}

}  // namespace quillora
