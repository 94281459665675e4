#include "lesson/lesson_ctrl.hpp"
#include "lesson/option_widgets.hpp"
#include "platform/core/engine.hpp"
#include "scenes/lesson_speak_parts.hpp"
#include "scenes/picture_cycle.hpp"
#include "scenes/scene_kit.hpp"
#include "scenes/style.hpp"
#include "speech/learning_record.hpp"
#include "speech/result_feedback.hpp"
#include "speech/single_record_ui.hpp"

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

// The score, the coloured words and the advice inside `result`; the messages over the top line
// of `panel`, where they are seen at every step.
void BuildResultFeedback(ResultFeedback& feedback, Element& result, Element& panel) {
    Element& number = kit::Place(result, "ResultScoreNumber", {0, 1}, {150, 96}, {142, -4});
    kit::Text(number, "", 60, style::Ink, TextAlign::Left).bold = true;
    Element& words = kit::Place(result, "ResultWords", {0.5f, 1}, {660, 84}, {0, -138});
    Element& advice = kit::Place(result, "ResultAdvice", {0.5f, 1}, {660, 44}, {0, -228});
    kit::Text(advice, "", style::SmallFont, style::Ink, TextAlign::Center);
    feedback.ScoreNumber = &number;
    feedback.Advice = &advice;
    feedback.WordsRoot = &words;
    for (int i = 0; i < PracticeNoticeCount; ++i) {
        const auto kind = static_cast<PracticeNotice>(i);
        Element& notice = kit::Place(panel, NoticeElementName(kind), {0.5f, 1}, {660, 52}, {0, -7});
        notice.AddImage("", style::NoticeFill).cornerRadius = 26;
        kit::Text(notice, NoticeText(kind), style::CaptionFont, style::NoticeInk, TextAlign::Center).bold =
            true;
        notice.Hide();
        feedback.Notices[static_cast<std::size_t>(i)] = &notice;
    }
    feedback.Clear();
}

namespace {

void BuildSinglePanel(Element& panel, LessonCtrl& ctrl, LessonUIMaskRoot& masks) {
    panel.AddSoundSource();
    auto& single = panel.AddComponent<SingleRecordUI>();
    single.MyCtrl = &ctrl;
    single.CallMask = &masks;
    for (int i = 0; i < 4; ++i)
        single.ResultIcon[static_cast<std::size_t>(i)] = style::picture::BandPictures[i];

    Element& hint = kit::TopBand(panel, "SingleRecordHint", 8, 50);
    kit::Text(hint, "點選句子聆聽示範，再按下錄音", style::CaptionFont, style::InkSoft, TextAlign::Center);
    single.StepHint = &hint;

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
    start.Hide();

    Element& recording = RoundControl(stage, "SingleRecordIng", style::picture::Stop, style::BrandDeep,
                                      "錄音中… 點擊結束", lift);
    recording.OnTap(single, &SingleRecordUI::EndRecord, "EndRecord");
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
    single.Feedback = &feedback;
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
    replayPicture.SpeakRecordUI = &single;
    result.Hide();

    single.SingleRecordStart = &start;
    single.SingleRecordIng = &recording;
    single.SingleRecordSend = &sending;
    single.SingleRecordRusult = &result;
    single.RecordRusultImage = &band;
}

}  // namespace

void BuildLessonPracticePanels(Engine&, Element& root, LessonCtrl& ctrl, LessonUIMaskRoot& masks,
                               Element& singleRoot, Element&) {
    auto& record = kit::Place(root, "LearningRecord", {0, 0}, {0, 0}).AddComponent<LearningRecord>();
    ctrl.MyRecord = &record;
    BuildSinglePanel(singleRoot, ctrl, masks);
}

}  // namespace quillora
