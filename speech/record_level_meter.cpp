/*
 * Shows the learner's microphone level while a take is recorded. Each frame Update looks at the
 * linked panel's recorder: with a take running it feeds the captured samples to the meter,
 * otherwise it puts the meter back to rest. Draw then turns the meter's readings into the fill's
 * width, the peak mark's place, the colour of both and the notice. The builder creates these
 * elements around one track and links them to the component it puts there, which must happen
 * before the first Update, as the links are followed unchecked.
 */
#include "speech/record_level_meter.hpp"

#include <algorithm>

#include "platform/audio/audio_clip.hpp"
#include "platform/core/engine.hpp"
#include "speech/voice_recorder.hpp"
#include "ui/kit.hpp"
#include "ui/style.hpp"

namespace quillora {

namespace {
constexpr float TrackHeight = 16;
constexpr float PeakWidth = 4;
// The level's colour: calm while the input is fine, the recording red while it clips.
constexpr Color LevelColor = style::ScoreGood;
constexpr Color ClippedColor = style::Record;
}  // namespace

// A copy made with its element follows no take yet.
RecordLevelMeter::RecordLevelMeter(const RecordLevelMeter& other) : ComponentOf(other) {}

void RecordLevelMeter::Update() {
    Engine& engine = TheEngine();
    const VoiceRecorder& recorder = Panel->Recorder();
    const double now = engine.Clock().Time();
    // At rest the clip is let go, so the meter does not keep a finished take's audio alive.
    if (!recorder.Recording() || !recorder.myAudioClip) {
        capture_.reset();
        meter_.Reset(now);
    } else {
        // A different clip means a new take, even if no frame without recording lay between the
        // two; the meter starts afresh so nothing carries over from the last one.
        if (recorder.myAudioClip != capture_) {
            capture_ = recorder.myAudioClip;
            meter_.Reset(now);
        }
        meter_.Update(*capture_, recorder.Captured(engine), now);
    }
    Draw();
}

void RecordLevelMeter::Draw() {
    const float width = Track->Width();
    const float height = Fill->SizeDelta().y;
    // Sizes, positions and colours are written just when they differ from what the element already
    // has.
    if (Fill->SizeDelta().x != meter_.Level() * width) Fill->SetSizeDelta({meter_.Level() * width, height});
    const bool peaked = meter_.Peak() > 0;
    PeakMark->SetShown(peaked);
    if (peaked) {
        // The mark hangs by its left edge, so its own width is taken off to end it at the peak: on
        // a track 400 wide, a peak of 0.5 puts it at 196. A peak under 4 units would push it out
        // on the left, hence the floor of 0.
        const float x = std::max(0.0f, meter_.Peak() * width - PeakWidth);
        if (PeakMark->AnchoredPosition().x != x) PeakMark->SetAnchoredPosition({x, 0});
    }
    const Color color = meter_.Clipping() ? ClippedColor : LevelColor;
    for (Element* e : {Fill.get(), PeakMark.get()}) {
        if (Image* image = e->GetImage(); image != nullptr && !(image->color == color)) image->color = color;
    }
    QuietNotice->SetShown(meter_.TooQuiet());
}

RecordLevelMeter& BuildRecordLevelMeter(Element& parent, RecordingPanel& panel,
                                        const RecordLevelMeterLook& look) {
    Element& track = kit::Place(parent, look.prefix + "RecordLevelMeter", {0.5f, 0.5f},
                                {look.width, TrackHeight}, look.at);
    track.SetPivot({0.5f, 0.5f});
    track.SetAnchoredPosition(look.at);
    track.AddImage("", style::Divider).cornerRadius = TrackHeight / 2;
    // Anchor and pivot both sit on the left edge, so a growing width extends the fill to the right
    // alone.
    Element& fill = kit::Place(track, look.prefix + "RecordLevel", {0, 0.5f}, {0, TrackHeight});
    fill.SetPivot({0, 0.5f});
    fill.AddImage("", LevelColor).cornerRadius = TrackHeight / 2;
    Element& peak =
        kit::Place(track, look.prefix + "RecordLevelPeak", {0, 0.5f}, {PeakWidth, TrackHeight + 8});
    peak.SetPivot({0, 0.5f});
    peak.AddImage("", LevelColor);
    peak.Hide();
    Element& quiet = kit::Place(track, look.prefix + "TooQuietNotice", {0.5f, 0.5f}, {look.width + 120, 40},
                                {0, -(TrackHeight / 2 + 26)});
    quiet.SetPivot({0.5f, 0.5f});
    quiet.SetAnchoredPosition({0, -(TrackHeight / 2 + 26)});
    Label& text = kit::Text(quiet, "聲音太小", style::CaptionFont, style::NoticeInk, TextAlign::Center);
    text.bold = true;
    quiet.Hide();
    auto& meter = track.AddComponent<RecordLevelMeter>();
    meter.Panel = panel;
    meter.Track = track;
    meter.Fill = fill;
    meter.PeakMark = peak;
    meter.QuietNotice = quiet;
    return meter;
}

}  // namespace quillora
