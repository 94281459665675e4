#include "lesson/lesson_ctrl.hpp"
#include "lesson/option_widgets.hpp"
#include "platform/core/engine.hpp"
#include "playback/story_audio_root.hpp"
#include "playback/timeline_scrub.hpp"
#include "scenes/feedback_parts.hpp"
#include "scenes/lesson_speak_parts.hpp"
#include "scenes/story_panel_wording.hpp"
#include "speech/learning_record.hpp"
#include "speech/record_indicators.hpp"
#include "speech/result_feedback.hpp"
#include "speech/single_record_ui.hpp"
#include "speech/story_record_ui_root.hpp"
#include "ui/kit.hpp"
#include "ui/picture_cycle.hpp"
#include "ui/style.hpp"

namespace quillora {

namespace {

// A round icon button with a caption under it; the element itself takes the tap.
Element& RoundControl(Element& parent, std::string name, const char* picture, Color fill, std::string caption,
                      Vec2 offset = {}) {
    Element& control = kit::Place(parent, std::move(name), {0.5f, 0.5f}, {136, 136}, offset);
    if (picture != nullptr) {
        // The record, stop and play pictures are discs in their own colours.
        control.AddImage(picture, style::White);
    } else {
        control.AddImage("", fill).cornerRadius = 68;
    }
    Element& label = kit::Place(control, "Caption", {0.5f, 0}, {420, 46}, {0, -14});
    label.SetPivot({0.5f, 1});
    kit::Text(label, std::move(caption), style::SmallFont, style::InkSoft, TextAlign::Center);
    return control;
}

// An icon control whose own picture is the icon (so a component can switch it), with a
// caption `captionGap` units under it.
Element& CaptionedIcon(Element& parent, std::string name, const char* picture, std::string caption,
                       Vec2 anchor, float size, Vec2 offset, float captionGap) {
    Element& b = kit::Place(parent, std::move(name), anchor, {size, size}, offset);
    b.AddImage(picture, style::White);
    Element& label = kit::Place(b, "Caption", {0.5f, 0}, {220, 36}, {0, -captionGap});
    label.SetPivot({0.5f, 1});
    kit::Text(label, std::move(caption), style::CaptionFont, style::InkSoft, TextAlign::Center);
    return b;
}

}  // namespace

namespace {

void BuildSinglePanel(Element& panel, LessonCtrl& ctrl, LessonUIMaskRoot& masks) {
    panel.AddSoundSource();
    auto& single = panel.AddComponent<SingleRecordUI>();
    single.MyCtrl = ctrl;
    single.CallMask = masks;
    for (int i = 0; i < 4; ++i)
        single.ResultIcon[static_cast<std::size_t>(i)] = style::picture::BandPictures[i];

    Element& hint = kit::TopBand(panel, "SingleRecordHint", 8, 50);
    kit::Text(hint, "點選句子聆聽示範，再按下錄音", style::CaptionFont, style::InkSoft, TextAlign::Center);
    single.StepHint = hint;

    Element& stage = kit::Fill(panel, "SingleRecordStage");
    stage.SetSizeDelta({0, -60});
    stage.SetAnchoredPosition({0, -30});

    // Ready: the start control. It also masks the sentence list until the scoring ends, so a
    // row change cannot reset a recording or misfile its learning record. The mask goes on
    // first, so that a start refused for want of a microphone can lift it again.
    constexpr Vec2 lift{0, 36};
    Element& start =
        RoundControl(stage, "SingleRecordStart", style::picture::Record, style::Record, "點擊開始錄音", lift);
    start.OnTap(masks, &LessonUIMaskRoot::SentenseMaskOn, "SentenseMaskOn");
    start.AlsoOnTap(single, &SingleRecordUI::StartRecord, "StartRecord");
    start.BindKey(Key::R);
    start.Hide();

    Element& recording = RoundControl(stage, "SingleRecordIng", style::picture::Stop, style::BrandDeep,
                                      "錄音中… 點擊結束", lift);
    recording.OnTap(single, &SingleRecordUI::EndRecord, "EndRecord");
    recording.BindKey(Key::R);
    recording.Hide();

    Element& sending = RoundControl(stage, "SingleRecordSend", style::picture::Sending, style::Brand,
                                    "評分中，請稍候…", lift);
    auto& dots = sending.AddComponent<PictureCycle>();
    dots.Pictures = {"sending_1", "sending_2", "sending_3"};
    sending.Hide();

    // The result: the band picture with the score beside it, retry and replay at the right, the
    // sentence with its words coloured by their scores, and a line on what to do next.
    Element& result = kit::Fill(stage, "SingleRecordRusult");
    Element& band = kit::Place(result, "RecordRusultImage", {0, 1}, {96, 96}, {36, -4});
    // Until a first score arrives the picture says nothing about a score.
    band.AddImage(style::picture::NoScore, style::White);
    auto& feedback = result.AddComponent<ResultFeedback>();
    BuildResultFeedback(feedback, result, panel);
    single.Feedback = feedback;
    Element& retry =
        CaptionedIcon(result, "RetryRecordBtn", style::picture::Retry, "再試一次", {1, 1}, 84, {-196, -4}, 4);
    retry.OnTap(single, &SingleRecordUI::RetryRecord, "RetryRecord");
    Element& replay = CaptionedIcon(result, "ReplayRecordBtn", style::picture::Play, "聽我的錄音", {1, 1}, 84,
                                    {-48, -4}, 4);
    replay.OnTap(single, &SingleRecordUI::ReplayRecord, "ReplayRecord");
    auto& replayPicture = replay.AddComponent<SingleReplayBtn>();
    // PlayBtn is what shows while the recording plays: the pause sign; otherwise the play sign.
    replayPicture.PlayBtn = style::picture::Pause;
    replayPicture.PauseBtn = style::picture::Play;
    replayPicture.SpeakRecordUI = single;
    result.Hide();

    single.SingleRecordStart = start;
    single.SingleRecordIng = recording;
    single.SingleRecordSend = sending;
    single.SingleRecordRusult = result;
    single.RecordRusultImage = band;
}

// A centred step picture of the follow-read panel with its caption under it.
Element& StepPicture(Element& stage, std::string name, const char* picture, std::string captionName) {
    Element& step = kit::Place(stage, std::move(name), {0.5f, 0.5f}, {136, 136}, {0, 36});
    step.AddImage(picture, style::White);
    Element& caption = kit::Place(step, std::move(captionName), {0.5f, 0}, {640, 46}, {0, -14});
    caption.SetPivot({0.5f, 1});
    kit::Text(caption, "", style::SmallFont, style::InkSoft, TextAlign::Center);
    return step;
}

// A child placed by its centre, `y` units below the parent's top.
Element& AtTop(Element& parent, std::string name, Vec2 size, float x, float y) {
    Element& e = kit::Place(parent, std::move(name), {0.5f, 1}, size, {x, -y});
    e.SetPivot({0.5f, 0.5f});
    return e;
}

void BuildStoryResult(Element& panel, StoryRecordUIRoot& story, StoryPanelWording& wording) {
    Element& result = kit::Fill(panel, "StoryRecordResultRoot");
    result.AddImage("", style::Background);
    result.SetRaycastTarget(true);
    result.AddSoundSource();
    auto& player = result.AddComponent<StoryAudioRoot>();
    player.RecordUI = story;
    story.StoryRecordResultRoot = result;
    story.StoryRecordCtrl = player;

    Element& card = kit::Fill(result, "StoryRecordResultCard");
    card.SetSizeDelta({-32, -16});
    card.AddImage("", style::Surface).cornerRadius = 24;
    Element& title = kit::TopBand(card, "StoryRecordResultTitle", 8, 40);
    kit::Text(title, "", style::SmallFont, style::BrandDeep, TextAlign::Center).bold = true;
    wording.ResultTitle = title;

    // What the take on the player scored: its number and its words coloured by their scores,
    // or why it has no score.
    auto& takeFeedback = card.AddComponent<ResultFeedback>();
    takeFeedback.WordFontSize = 26;
    Element& number = kit::Place(card, "StoryRowScoreNumber", {0, 1}, {110, 84}, {24, -54});
    kit::Text(number, "", 52, style::Ink, TextAlign::Center).bold = true;
    Element& words = kit::Place(card, "StoryRowWords", {1, 1}, {530, 84}, {-20, -54});
    takeFeedback.ScoreNumber = &number;
    takeFeedback.WordsRoot = &words;
    BuildNotices(takeFeedback, card, "StoryRow", {0.5f, 1}, {640, 48}, {0, -72});
    Element& pending = kit::Place(card, "StoryRowPending", {0.5f, 1}, {640, 48}, {0, -72});
    kit::Text(pending, "評分中…", style::SmallFont, style::InkSoft, TextAlign::Center);
    takeFeedback.Pending = &pending;
    takeFeedback.Clear();
    story.RowFeedback = takeFeedback;

    // ‹ n/total ›, then play/pause and the elapsed time.
    constexpr float row = 192;
    Element& last = AtTop(card, "LastSoundBtn", {88, 88}, -240, row);
    last.AddImage(style::picture::Back, style::BrandDeep);
    last.OnTap(player, &StoryAudioRoot::LastSound, "LastSound");
    Element& count = AtTop(card, "NumText", {110, 60}, -150, row);
    kit::Text(count, "0/0", style::BodyFont, style::Ink, TextAlign::Center).bold = true;
    player.NumText = count;
    Element& next = AtTop(card, "NextSoundBtn", {88, 88}, -60, row);
    next.AddImage(style::picture::Next, style::BrandDeep);
    next.OnTap(player, &StoryAudioRoot::NextSound, "NextSound");
    Element& play = AtTop(card, "PlayAudioBtn", {112, 112}, 90, row);
    play.AddImage(style::picture::Play, style::White);
    auto& playPicture = play.AddComponent<StoryAudioPlay>();
    playPicture.audioCtrl = player;
    playPicture.PlayAudioBtn = play;
    playPicture.PlayBtn = style::picture::Play;
    playPicture.PauseBtn = style::picture::Pause;
    play.OnTap(playPicture, &StoryAudioPlay::playAudio, "playAudio");
    Element& time = AtTop(card, "AudioSoundTime", {130, 60}, 235, row);
    kit::Text(time, "00:00", style::BodyFont, style::InkSoft, TextAlign::Center);
    player.AudioSoundTime = time;

    // The time line: a thin track with the played part, and above it a taller invisible bar the
    // finger puts where it touches.
    constexpr float line = 266;
    Element& timeline = AtTop(card, "Timeline", {560, 12}, 0, line);
    ScrollBar& shown = timeline.AddScrollBar();
    shown.trackColor = style::Divider;
    shown.fillColor = Color{0, 0, 0, 0};
    Element& played = kit::Place(timeline, "Playbar", {0, 0.5f}, {0, 12});
    played.AddImage("", style::BrandDeep).cornerRadius = 6;
    Element& control = AtTop(card, "TimelineCtrl", {580, 60}, 0, line);
    ScrollBar& touched = control.AddScrollBar();
    touched.trackColor = Color{0, 0, 0, 0};
    touched.fillColor = Color{0, 0, 0, 0};
    auto& timeLine = card.AddComponent<StoryAudioTimeLine>();
    timeLine.audioCtrl = player;
    timeLine.TimelineCtrl = control;
    timeLine.Timeline = timeline;
    timeLine.Playbar = played;
    AddTimelineScrub(control).Seek.Connect(timeLine, &StoryAudioTimeLine::seekTime);

    Element& retry = AtTop(card, "LessonRetryBtn", {320, style::TouchTarget}, 0, 326);
    retry.AddImage("", style::BrandDeep).cornerRadius = 20;
    kit::Text(kit::Fill(retry, "Caption"), "再練一次", style::BodyFont, style::White, TextAlign::Center)
        .bold = true;
    retry.OnTap(story, &StoryRecordUIRoot::LessonRetry, "LessonRetry");
    result.Hide();
}

void BuildStoryPanel(Element& panel, LessonCtrl& ctrl, LessonUIMaskRoot& masks) {
    panel.AddSoundSource();
    // The rest panel slides in from below the panel's edge.
    panel.SetClipsChildren(true);
    auto& story = panel.AddComponent<StoryRecordUIRoot>();
    story.MyCtrl = ctrl;
    story.CallMask = masks;
    story.StoryIcon = style::picture::StoryStart;
    story.ConversationIcon = style::picture::RolePlayStart;
    ctrl.MyStoryUI = &story;
    auto& wording = panel.AddComponent<StoryPanelWording>();
    wording.MyCtrl = ctrl;

    // Behind everything, the waiting background: two periods of its waves, so the jump back
    // after each slide does not show.
    Element& background = kit::Place(panel, "WaitSentenceBG", {0.5f, 1}, {1440, 860});
    background.AddImage(style::picture::WaitBackground, style::White);
    background.AddComponent<WaitSentenceBG>().MyCtrl = ctrl;

    Element& hint = kit::TopBand(panel, "StoryRecordHint", 8, 50);
    kit::Text(hint, "", style::CaptionFont, style::InkSoft, TextAlign::Center);
    wording.Hint = hint;
    auto& panelFeedback = hint.AddComponent<ResultFeedback>();
    BuildNotices(panelFeedback, panel, "Story", {0.5f, 1}, {660, 52}, {0, -7});
    story.PanelFeedback = panelFeedback;

    Element& stage = kit::Fill(panel, "StoryRecordStage");
    stage.SetSizeDelta({0, -60});
    stage.SetAnchoredPosition({0, -30});

    // Idle: the start control, whose own picture tells follow-reading from role-play. It also
    // masks the sentence list for the run; the run turns the mask off when it ends.
    Element& start =
        StepPicture(stage, "ToStartPractice", style::picture::StoryStart, "ToStartPracticeCaption");
    // The mask goes on first, so that a start refused for want of a microphone can lift it again.
    start.OnTap(masks, &LessonUIMaskRoot::SentenseMaskOn, "SentenseMaskOn");
    start.AlsoOnTap(story, &StoryRecordUIRoot::StartStory, "StartStory");
    start.BindKey(Key::R);
    wording.StartCaption = start.Child(0);
    story.ToStartPractice = start;

    Element& listen =
        StepPicture(stage, "ListenSentence", style::picture::Listening[0], "ListenSentenceCaption");
    auto& waves = listen.AddComponent<PictureCycle>();
    waves.Pictures = {style::picture::Listening[0], style::picture::Listening[1],
                      style::picture::Listening[2]};
    waves.SecondsPerPicture = 0.35f;
    wording.ListenCaption = listen.Child(0);
    story.ListenSentence = listen;
    listen.Hide();

    Element& countDown =
        StepPicture(stage, "RecordCountDownUI", style::picture::CountDown[0], "RecordCountDownCaption");
    auto& pictures = countDown.AddComponent<RecordSpirte>();
    pictures.three = style::picture::CountDown[0];
    pictures.two = style::picture::CountDown[1];
    pictures.one = style::picture::CountDown[2];
    wording.CountDownCaption = countDown.Child(0);
    story.RecordCountDownUI = countDown;
    countDown.Hide();

    // Recording: the stop control (an early end), what to do, and the growing bar.
    Element& recording = kit::Fill(stage, "SoundRecord");
    Element& stop = kit::Place(recording, "EndRecordBtn", {0.5f, 0.5f}, {112, 112}, {0, 74});
    stop.AddImage(style::picture::Stop, style::White);
    stop.OnTap(story, &StoryRecordUIRoot::EndRecord, "EndRecord");
    stop.BindKey(Key::R);
    Element& saying = kit::Place(recording, "SoundRecordCaption", {0.5f, 0.5f}, {640, 46}, {0, -10});
    kit::Text(saying, "", style::SmallFont, style::Record, TextAlign::Center).bold = true;
    wording.RecordCaption = saying;
    Element& track = kit::Place(recording, "RecordbarTrack", {0.5f, 0.5f}, {600, 25}, {0, -66});
    track.AddImage("", style::Divider).cornerRadius = 12.5f;
    Element& bar = kit::Place(track, "Recordbar", {0, 0.5f}, {0, 25});
    bar.AddImage("", style::Record).cornerRadius = 12.5f;
    Element& early = kit::Place(recording, "EndRecordHint", {0.5f, 0.5f}, {640, 40}, {0, -112});
    kit::Text(early, "說完了可點擊紅色按鈕提早結束", style::CaptionFont, style::InkSoft, TextAlign::Center);
    story.SoundRecord = recording;
    story.Recordbar = bar;
    recording.Hide();

    // The rest between two rows: a card that slides up into the panel and back down.
    Element& rest = kit::Place(panel, "RestForNext", {0.5f, 1}, {560, 220}, {0, -560});
    rest.SetPivot({0.5f, 0.5f});
    rest.AddImage("", style::Surface).cornerRadius = 28;
    Element& spinner = kit::Place(rest, "RestForNextSpinner", {0.5f, 0.5f}, {96, 96}, {0, 30});
    spinner.AddImage(style::picture::RestSpinner, style::White);
    spinner.AddComponent<RestForNextAni>();
    Element& restText = kit::Place(rest, "RestForNextCaption", {0.5f, 0.5f}, {520, 46}, {0, -56});
    kit::Text(restText, "休息一下，準備下一句", style::SmallFont, style::InkSoft, TextAlign::Center);
    story.RestForNext = rest;
    rest.Hide();

    BuildStoryResult(panel, story, wording);
}

}  // namespace

void BuildLessonPracticePanels(Engine&, Element& root, LessonCtrl& ctrl, LessonUIMaskRoot& masks,
                               Element& singleRoot, Element& storyRoot) {
    auto& record = kit::Place(root, "LearningRecord", {0, 0}, {0, 0}).AddComponent<LearningRecord>();
    ctrl.MyRecord = &record;
    BuildSinglePanel(singleRoot, ctrl, masks);
    BuildStoryPanel(storyRoot, ctrl, masks);
}

}  // namespace quillora
