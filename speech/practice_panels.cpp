#include "speech/practice_panels.hpp"

#include "lesson/lesson_ctrl.hpp"
#include "lesson/lesson_screen.hpp"
#include "lesson/lesson_ui.hpp"
#include "lesson/option_widgets.hpp"
#include "platform/core/engine.hpp"
#include "playback/compare_btn.hpp"
#include "playback/story_audio_root.hpp"
#include "playback/timeline_scrub.hpp"
#include "speech/feedback_part.hpp"
#include "speech/learning_record.hpp"
#include "speech/lesson_progress.hpp"
#include "speech/record_indicators.hpp"
#include "speech/record_level_meter.hpp"
#include "speech/result_feedback.hpp"
#include "speech/row_history_card.hpp"
#include "speech/single_record_ui.hpp"
#include "speech/story_panel_wording.hpp"
#include "speech/story_record_ui_root.hpp"
#include "speech/word_card.hpp"
#include "ui/controls.hpp"
#include "ui/kit.hpp"
#include "ui/picture_cycle.hpp"
#include "ui/style.hpp"

namespace quillora {

namespace {

// A step of a practice panel: a round picture that is its own control, centred on the stage and
// lifted a little, with a caption under it.
Element& StepControl(Element& stage, std::string name, const char* picture, std::string caption,
                     Vec2 captionSize) {
    Element& step = ui::PictureButton(stage, std::move(name), picture, {0.5f, 0.5f}, {136, 136}, {0, 36});
    ui::CaptionUnder(step, std::move(caption), captionSize, 14);
    return step;
}

// The result's small controls at its top right, each a picture with a caption under it.
Element& ResultControl(Element& result, std::string name, const char* picture, std::string caption, float x) {
    Element& control = ui::PictureButton(result, std::move(name), picture, {1, 1}, {84, 84}, {x, -4});
    ui::CaptionUnder(control, std::move(caption), {220, 36}, 4, style::CaptionFont);
    return control;
}

SingleRecordUI& BuildSinglePanel(Element& panel, LessonCtrl& ctrl, LessonUIMaskRoot& masks) {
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
    constexpr Vec2 caption{420, 46};
    Element& start = StepControl(stage, "SingleRecordStart", style::picture::Record, "點擊開始錄音", caption);
    start.OnTap(masks, &LessonUIMaskRoot::SentenseMaskOn, "SentenseMaskOn");
    start.AlsoOnTap(single, &SingleRecordUI::StartRecord, "StartRecord");
    start.BindKey(Key::R);
    start.Hide();

    Element& recording =
        StepControl(stage, "SingleRecordIng", style::picture::Stop, "錄音中… 點擊結束", caption);
    recording.OnTap(single, &SingleRecordUI::EndRecord, "EndRecord");
    recording.BindKey(Key::R);
    // Beside the stop control, what the microphone hears.
    BuildRecordLevelMeter(recording, single, {{192, 0}, 200, ""});
    recording.Hide();

    Element& sending =
        StepControl(stage, "SingleRecordSend", style::picture::Sending, "評分中，請稍候…", caption);
    auto& dots = sending.AddComponent<PictureCycle>();
    dots.Pictures = {"sending_1", "sending_2", "sending_3"};
    sending.Hide();

    // The result: the band picture with the score beside it, retry and replay at the right, the
    // sentence with its words coloured by their scores, and a line on what to do next.
    Element& result = kit::Fill(stage, "SingleRecordRusult");
    Element& band = kit::Place(result, "RecordRusultImage", {0, 1}, {96, 96}, {36, -4});
    // Until a first score arrives the picture says nothing about a score.
    band.AddImage(style::picture::NoScore, style::White);
    single.Feedback = BuildResultFeedback(result, panel);
    Element& retry = ResultControl(result, "RetryRecordBtn", style::picture::Retry, "再試一次", -196);
    retry.OnTap(single, &SingleRecordUI::RetryRecord, "RetryRecord");
    Element& replay = ResultControl(result, "ReplayRecordBtn", style::picture::Play, "聽我的錄音", -48);
    replay.OnTap(single, &SingleRecordUI::ReplayRecord, "ReplayRecord");
    auto& replayPicture = replay.AddComponent<SingleReplayBtn>();
    // PlayBtn is what shows while the recording plays: the pause sign; otherwise the play sign.
    replayPicture.PlayBtn = style::picture::Pause;
    replayPicture.PauseBtn = style::picture::Play;
    replayPicture.SpeakRecordUI = single;
    AddCompareBtn(ResultControl(result, "CompareBtn", style::picture::Compare, "對照聽", -344), single);
    result.Hide();

    single.SingleRecordStart = start;
    single.SingleRecordIng = recording;
    single.SingleRecordSend = sending;
    single.SingleRecordRusult = result;
    single.RecordRusultImage = band;
    return single;
}

// A step of the follow-read panel; its caption (named `captionName`) says what happens, in the
// words of the practice kind.
Element& StepPicture(Element& stage, std::string name, const char* picture, std::string captionName) {
    Element& step = StepControl(stage, std::move(name), picture, "", {640, 46});
    step.Child(0).SetName(std::move(captionName));
    return step;
}

// A child placed by its centre, `y` units below the parent's top.
Element& AtTop(Element& parent, std::string name, Vec2 size, float x, float y) {
    Element& e = kit::Place(parent, std::move(name), {0.5f, 1}, size, {x, -y});
    e.SetPivot({0.5f, 0.5f});
    return e;
}

// A picture button placed like AtTop.
Element& PictureAtTop(Element& parent, std::string name, const char* picture, Color tint, float size, float x,
                      float y) {
    Element& b = ui::PictureButton(parent, std::move(name), picture, {0.5f, 1}, {size, size}, {x, -y}, tint);
    b.SetPivot({0.5f, 0.5f});
    return b;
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
    Element& last = PictureAtTop(card, "LastSoundBtn", style::picture::Back, style::BrandDeep, 88, -240, row);
    last.OnTap(player, &StoryAudioRoot::LastSound, "LastSound");
    Element& count = AtTop(card, "NumText", {110, 60}, -150, row);
    kit::Text(count, "0/0", style::BodyFont, style::Ink, TextAlign::Center).bold = true;
    player.NumText = count;
    Element& next = PictureAtTop(card, "NextSoundBtn", style::picture::Next, style::BrandDeep, 88, -60, row);
    next.OnTap(player, &StoryAudioRoot::NextSound, "NextSound");
    Element& play = PictureAtTop(card, "PlayAudioBtn", style::picture::Play, style::White, 112, 90, row);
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
    shown.fillColor = style::Transparent;
    Element& played = kit::Place(timeline, "Playbar", {0, 0.5f}, {0, 12});
    played.AddImage("", style::BrandDeep).cornerRadius = 6;
    Element& control = AtTop(card, "TimelineCtrl", {580, 60}, 0, line);
    ScrollBar& touched = control.AddScrollBar();
    touched.trackColor = style::Transparent;
    touched.fillColor = style::Transparent;
    auto& timeLine = card.AddComponent<StoryAudioTimeLine>();
    timeLine.audioCtrl = player;
    timeLine.TimelineCtrl = control;
    timeLine.Timeline = timeline;
    timeLine.Playbar = played;
    AddTimelineScrub(control).Seek.Connect(timeLine, &StoryAudioTimeLine::seekTime);

    Element& retry = ui::TextButton(card, "LessonRetryBtn", "再練一次");
    retry.SetAnchors({0.5f, 1}, {0.5f, 1});
    retry.SetPivot({0.5f, 0.5f});
    retry.SetSizeDelta({320, style::TouchTarget});
    retry.SetAnchoredPosition({-90, -326});
    // The take on the player after its row's model.
    // Its caption beside it: under it there is no room left on the card.
    Element& compare =
        PictureAtTop(card, "StoryCompareBtn", style::picture::Compare, style::White, 84, 140, 326);
    Element& compareCaption = kit::Place(compare, "StoryCompareCaption", {1, 0.5f}, {130, 40}, {10, 0});
    compareCaption.SetPivot({0, 0.5f});
    kit::Text(compareCaption, "對照聽", style::SmallFont, style::BrandDeep, TextAlign::Left).bold = true;
    AddCompareBtn(compare, story);
    retry.OnTap(story, &StoryRecordUIRoot::LessonRetry, "LessonRetry");
    result.Hide();
}

StoryRecordUIRoot& BuildStoryPanel(Element& panel, LessonCtrl& ctrl, LessonUIMaskRoot& masks) {
    panel.AddSoundSource();
    // The rest panel slides in from below the panel's edge.
    panel.SetClipsChildren(true);
    auto& story = panel.AddComponent<StoryRecordUIRoot>();
    story.MyCtrl = ctrl;
    story.CallMask = masks;
    story.StoryIcon = style::picture::StoryStart;
    story.ConversationIcon = style::picture::RolePlayStart;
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
    Element& stop =
        ui::PictureButton(recording, "EndRecordBtn", style::picture::Stop, {0.5f, 0.5f}, {112, 112}, {0, 74});
    stop.OnTap(story, &StoryRecordUIRoot::EndRecord, "EndRecord");
    stop.BindKey(Key::R);
    BuildRecordLevelMeter(recording, story, {{180, 74}, 200, "Story"});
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

    // A take that could not be saved: the microphone is off, and this tries the save again.
    Element& saveFailed = StepControl(stage, "StorySaveFailed", style::picture::Retry, "再存一次", {640, 46});
    saveFailed.OnTap(story, &StoryRecordUIRoot::RetrySave, "RetrySave");
    saveFailed.Hide();
    story.SaveFailedStep = saveFailed;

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

    // 停止 ends the run, whatever step it is in (the red square only ends a take).
    Element& stopRun = ui::TextButton(panel, "StoryStopBtn", "停止",
                                      {style::Surface, style::Record, style::PillCorner, style::SmallFont});
    stopRun.SetAnchors({1, 0}, {1, 0});
    stopRun.SetPivot({1, 0});
    stopRun.SetSizeDelta({150, style::TouchTarget});
    stopRun.SetAnchoredPosition({-20, 14});
    stopRun.OnTap(story, &StoryRecordUIRoot::StopStory, "StopStory");
    stopRun.Hide();
    story.StopBtn = stopRun;

    BuildStoryResult(panel, story, wording);
    return story;
}

}  // namespace

LessonPracticePart BuildLessonPractice(Element& root, LessonCtrl& ctrl, LessonUIMaskRoot& masks,
                                       Element& singleRoot, Element& storyRoot) {
    auto& record = kit::Place(root, "LearningRecord", {0, 0}, {0, 0}).AddComponent<LearningRecord>();
    SingleRecordUI& single = BuildSinglePanel(singleRoot, ctrl, masks);
    StoryRecordUIRoot& story = BuildStoryPanel(storyRoot, ctrl, masks);
    // A tap on a coloured word of either result opens its card, over the whole screen; one card
    // serves both, so a model aligned for one is at hand for the other.
    WordCard& card = BuildWordCard(root);
    single.Feedback->Card = &card;
    story.RowFeedback->Card = &card;
    return {single, story, record};
}

LessonProgress& BuildLessonProgress(Element& root, Element& kindTitle, Element& rowTemplate, Element& rowText,
                                    LessonUI& ui) {
    Element& progressText =
        kit::Place(kindTitle, "LessonProgressText", {1, 0.5f}, {lesson_screen::KindCountWidth, 40},
                   {-lesson_screen::KindCountRight, 0});
    kit::Text(progressText, "", style::CaptionFont, style::InkSoft, TextAlign::Right);
    progressText.Hide();
    auto& progress = kit::Place(root, "LessonProgress", {0, 0}, {0, 0}).AddComponent<LessonProgress>();
    progress.MyUI = ui;
    progress.ProgressText = progressText;

    // The last score of a sentence in this session, in the room at the right of its text.
    Element& mark = kit::Place(rowText, "RowScoreMark", {1, 1}, {68, 40}, {84, 0});
    mark.AddImage("", style::Brand).cornerRadius = 20;
    Element& markText = kit::Fill(mark, "RowScoreMarkText");
    kit::Text(markText, "", style::CaptionFont, style::White, TextAlign::Center).bold = true;
    mark.Hide();
    // A finger's room around the pill: a tap on it opens the row's history.
    Element& markTap = kit::Place(mark, "RowScoreMarkTap", {0.5f, 0.5f}, {100, style::TouchTarget});
    markTap.SetRaycastTarget(true);
    auto& rowMark = rowTemplate.AddComponent<LessonRowMark>();
    rowMark.Mark = mark;
    rowMark.MarkText = markText;
    rowMark.Progress = progress;
    markTap.OnTap(rowMark, &LessonRowMark::OpenHistory, "OpenHistory");
    return progress;
}

RowHistoryCard& BuildRowHistory(Element& root, LessonProgress& progress) {
    Element& sheet = kit::Fill(root, "RowHistoryCard");
    sheet.AddSoundSource();
    auto& history = sheet.AddComponent<RowHistoryCard>();
    history.Sheet = sheet;
    // A tap beside the card closes it; the card is the shade's sibling, so a tap inside it
    // reaches no handler of the shade.
    Element& shade = kit::Fill(sheet, "RowHistoryShade");
    shade.AddImage("", style::OverlayShade);
    shade.SetRaycastTarget(true);
    shade.OnTap(history, &RowHistoryCard::Close, "Close");

    Element& card = kit::Card(sheet, "RowHistoryPanel", 300, 32, 16);
    card.SetRaycastTarget(true);
    Label& title = kit::CardLine(card, "RowHistoryTitle", "最近的練習", style::BodyFont, style::BrandDeep);
    title.bold = true;
    Element& close = ui::PictureButton(*card.ChildOrNull(0), "RowHistoryClose", "close", {1, 0.5f},
                                       {style::TouchTarget, style::TouchTarget}, {20, 0}, style::InkSoft);
    close.OnTap(history, &RowHistoryCard::Close, "Close");
    close.BindKey(Key::Escape);
    Label& sentence = kit::CardLine(card, "RowHistorySentence", "", style::SmallFont, style::Ink);
    sentence.lineSpacing = 1.35f;
    history.SentenceText = *card.ChildOrNull(1);
    kit::CardLine(card, "RowHistoryEmpty", "這一句還沒有保存的練習紀錄", style::CaptionFont, style::InkSoft);
    history.EmptyText = *card.ChildOrNull(2);
    for (std::size_t i = 0; i < RowHistoryCard::Shown; ++i) {
        Element& line = card.AddChild("RowHistoryTake" + std::to_string(i));
        line.SetSizeDelta({0, 96});
        Element& pill = kit::Place(line, "RowHistoryScore", {0, 0.5f}, {104, 56});
        pill.AddImage("", style::Brand).cornerRadius = 28;
        kit::Text(kit::Fill(pill, "RowHistoryScoreText"), "", style::SmallFont, style::White,
                  TextAlign::Center)
            .bold = true;
        Element& when = kit::Place(line, "RowHistoryTime", {0, 0.5f}, {340, 56}, {128, 0});
        kit::Text(when, "", style::SmallFont, style::Ink);
        Element& play = ui::PictureButton(line, "RowHistoryPlay", style::picture::Play, {1, 0.5f}, {80, 80});
        play.OnTap(history, &RowHistoryCard::PlayTake, &play, "PlayTake");
        history.Lines.Add(line);
        history.Scores.Add(pill);
        history.Times.Add(when);
        history.Plays.Add(play);
    }
    sheet.Hide();
    progress.MyUI->LessonSentenceObj->GetComponent<LessonRowMark>()->History = history;
    return history;
}

}  // namespace quillora
