/*
 * Builds the lesson screen's audio and video cards with their openers, and keeps what is shown in
 * step with the lesson. The builder creates everything hidden and wires taps, keys and drags to
 * the players and to one LessonMediaAreas component. From then on Update decides visibility: it
 * reads the lesson's load state and the busy masks, closes cards when a mask is up, then sets
 * shade and openers and refreshes the open card. Opening one card first closes the other, so the
 * two are not open together. The players own loading and playback; this code only starts, pauses
 * or unloads them and reads their state.
 */
#include "scenes/lesson_media_areas.hpp"

#include "lesson/lesson_root.hpp"
#include "lesson/option_widgets.hpp"
#include "platform/audio/sound_source.hpp"
#include "platform/core/engine.hpp"
#include "platform/video/video_player_component.hpp"
#include "playback/audio_root.hpp"
#include "playback/story_audio_root.hpp"
#include "playback/video_root.hpp"
#include "scenes/timeline_scrub.hpp"
#include "ui/kit.hpp"
#include "ui/style.hpp"

namespace quillora {

namespace {

// Update reaches this again and again, so the label is written only when its text differs. A null
// element, or one without a label, is skipped.
void SetText(Element* element, const std::string& text) {
    if (element == nullptr) return;
    if (Label* label = element->GetLabel(); label != nullptr && label->text != text) label->text = text;
}

// Compares before setting, so the repeated calls from Update touch an element only when its
// visibility really changes. Null is accepted, which lets callers pass fields that were not wired.
void SetShown(Element* element, bool shown) {
    if (element != nullptr && element->Shown() != shown) element->SetShown(shown);
}

std::string TimesText(float time, float duration) {
    return StoryAudioRoot::ElapsedText(time) + " / " + StoryAudioRoot::ElapsedText(duration);
}

// A module can lack a medium in two ways, with no value or with an empty string; both count as
// none and keep the opener hidden.
bool HasText(const std::optional<std::string>& text) { return text && !text->empty(); }

}  // namespace

// Passes each pointer field through the map, so that a copied component refers to the elements and
// components the map gives for its own copy. A pointer field added to the class has to be added
// here too, or the copy keeps the old target.
void LessonMediaAreas::Remap(const CloneMap& map) {
    Lesson = map(Lesson);
    Audio = map(Audio);
    Video = map(Video);
    // The list holds the addresses of the fields, not their values, so that the loop can write
    // each mapped pointer back into its field.
    for (Element** e : {&AudioOpenBtn, &VideoOpenBtn, &AudioArea, &VideoArea, &Shade, &AudioStatus,
                        &AudioTime, &VideoScreen, &VideoHint, &VideoStatus, &VideoTime}) {
        *e = map(*e);
    }
    for (Element*& mask : BusyMasks) mask = map(mask);
}

// The video card is closed before this one is shown, which also unloads a loaded video. Nothing
// here starts playback; that is left to the play control.
void LessonMediaAreas::OpenAudio() {
    CloseVideo();
    SetShown(AudioArea, true);
    // Downloaded once; a try that failed is tried again when the card is opened again.
    if (Audio != nullptr && !Audio->isAudioLoad && Audio->RunningTasks() == 0) {
        // Set before the download starts and not cleared afterwards. With no task running and no
        // audio loaded, ShowAudio needs this flag to tell a failed try from one that was never
        // made.
        audioAsked_ = true;
        Audio->SetAudioMgn();
    }
}

// Also called when the card is not open, by OpenVideo and by a tap on the shade. Then hiding
// changes nothing and only a source that is playing gets paused. The loaded audio is kept, so
// opening the card again needs no new download.
void LessonMediaAreas::CloseAudio() {
    SetShown(AudioArea, false);
    // Closed, the card's audio stops where it is; its play control resumes it.
    if (Audio != nullptr && Audio->source && Audio->source->IsPlaying()) Audio->source->Pause();
}

// Unlike the audio, the video is loaded again on a later opening, because CloseVideo unloads it.
// The request is skipped while isVideoLoad is set.
void LessonMediaAreas::OpenVideo() {
    CloseAudio();
    SetShown(VideoArea, true);
    if (Video != nullptr && !Video->isVideoLoad) Video->SetVideoMgn();
}

void LessonMediaAreas::CloseVideo() {
    SetShown(VideoArea, false);
    if (Video != nullptr && Video->isVideoLoad) Video->UnSetVideoMgn();
}

// The order matters: cards are closed for a busy mask first, and only then are the shade and the
// open card looked at. So when a mask comes up over an open card, the card, the shade and both
// openers all disappear in the same pass. When the mask goes down the openers return, but the card
// stays closed until it is opened again.
void LessonMediaAreas::Update() {
    bool busy = false;
    // One shown mask is enough to make the screen busy; null entries are passed over, and an empty
    // list means never busy.
    for (const Element* mask : BusyMasks) busy = busy || (mask != nullptr && mask->Shown());
    // All the links of the chain are tested here, so the two lines below may follow LessonInfo and
    // data: their && stops at a false value before the pointers are used.
    const bool loaded = Lesson != nullptr && Lesson->LoadState == LessonLoadState::Loaded &&
                        Lesson->LessonInfo && Lesson->LessonInfo->data;
    const bool hasAudio = loaded && HasText(Lesson->LessonInfo->data->audio);
    const bool hasVideo = loaded && HasText(Lesson->LessonInfo->data->video);
    if (busy) {
        if (AudioArea != nullptr && AudioArea->Shown()) CloseAudio();
        if (VideoArea != nullptr && VideoArea->Shown()) CloseVideo();
    }
    // Derived from the cards rather than switched by the open and close methods, so it follows
    // whichever way a card was closed: its button, the shade or a mask.
    SetShown(Shade,
             (AudioArea != nullptr && AudioArea->Shown()) || (VideoArea != nullptr && VideoArea->Shown()));
    SetShown(AudioOpenBtn, hasAudio && !busy);
    SetShown(VideoOpenBtn, hasVideo && !busy);
    if (AudioArea != nullptr && AudioArea->Shown()) ShowAudio();
    if (VideoArea != nullptr && VideoArea->Shown()) ShowVideo();
}

// The status and the time share the same place in the row, so exactly one of them is shown: the
// time once the audio is loaded, otherwise the status.
void LessonMediaAreas::ShowAudio() {
    if (Audio == nullptr) return;
    if (Audio->isAudioLoad) {
        SetShown(AudioStatus, false);
        SetShown(AudioTime, true);
        SetText(AudioTime, TimesText(Audio->audioTime, Audio->audioDuration));
        return;
    }
    SetShown(AudioTime, false);
    SetShown(AudioStatus, true);
    // A running task wins over the flag, so a second try shows the download text again instead of
    // the failure left by the first.
    SetText(AudioStatus, Audio->RunningTasks() > 0 ? "課文音檔下載中…"
                         : audioAsked_             ? "音檔無法下載，關閉後再打開可重試"
                                                   : "");
}

void LessonMediaAreas::ShowVideo() {
    if (Video == nullptr || Video->scrMedia == nullptr) return;
    const VideoState state = Video->scrMedia->State();
    // The state alone does not prove there is something to see; a texture on the raw image does.
    // Both are needed before the hint is taken away.
    const RawImage* picture = VideoScreen != nullptr ? VideoScreen->GetRawImage() : nullptr;
    const bool hasPicture = picture != nullptr && picture->texture != nullptr;
    std::string status;
    switch (state) {
        case VideoState::Loading:
            status = "影片載入中…";
            break;
        case VideoState::Failed:
            status = "影片無法播放";
            break;
        case VideoState::Idle:
            status = "這一課沒有可播放的影片";
            break;
        // The remaining states leave the status empty, which hides its label below.
        default:
            break;
    }
    const bool playable =
        state == VideoState::Playing || state == VideoState::Paused || state == VideoState::Ended;
    // With a picture the hint gives way to it; without one (no video output) the film mark stays.
    SetShown(VideoHint, !(playable && hasPicture));
    // The status label is a child of the hint, so it can be seen only while the hint is shown too.
    SetShown(VideoStatus, !status.empty());
    SetText(VideoStatus, status);
    SetText(VideoTime, TimesText(Video->videoTime, Video->videoDuration));
}

namespace {

// A round opener under the title bar: a BrandDeep disc with a white icon.
Element& Opener(Element& root, std::string name, const char* icon, float x, float barTop, float barHeight) {
    Element& button = kit::Place(root, std::move(name), {0, 1}, {84, barHeight}, {x, -barTop});
    button.SetRaycastTarget(true);
    Element& disc = kit::Place(button, "Disc", {0.5f, 0.5f}, {64, 64});
    disc.AddImage("", style::BrandDeep).cornerRadius = 32;
    kit::Place(disc, "Icon", {0.5f, 0.5f}, {44, 44}).AddImage(icon, style::White);
    return button;
}

// The card's head: an icon, the title and the close control at the right.
Element& CardHead(Element& card, const char* icon, std::string title, std::string closeName) {
    // The close button is returned without any action, since each card wires it to its own close
    // method. Its touch area is 88 by 76, the full height of the head, around a disc of only 52.
    Element& head = kit::TopBand(card, "Head", 0, 76);
    Element& disc = kit::Place(head, "Disc", {0, 0.5f}, {52, 52}, {20, 0});
    disc.AddImage("", style::BrandDeep).cornerRadius = 26;
    kit::Place(disc, "Icon", {0.5f, 0.5f}, {36, 36}).AddImage(icon, style::White);
    Element& text = kit::Place(head, "Title", {0, 0.5f}, {400, 52}, {88, 0});
    kit::Text(text, std::move(title), style::SmallFont, style::BrandDeep).bold = true;
    Element& close = kit::Place(head, std::move(closeName), {1, 0.5f}, {88, 76}, {-4, 0});
    close.SetRaycastTarget(true);
    Element& closeDisc = kit::Place(close, "Disc", {0.5f, 0.5f}, {52, 52});
    closeDisc.AddImage("", style::InkSoft).cornerRadius = 26;
    kit::Place(closeDisc, "Icon", {0.5f, 0.5f}, {36, 36}).AddImage("close", style::White);
    return close;
}

// A card over the list: a Brand edge around a white face, taking the taps on it.
Element& Card(Element& root, std::string name, float top, float height) {
    Element& card = kit::TopBand(root, std::move(name), top, height);
    // The band is made 32 narrower than the root, 16 at each side, which agrees with the cardWidth
    // the builder uses to lay out the controls.
    card.SetSizeDelta({-32, height});
    card.AddImage("", style::Brand).cornerRadius = 24;
    card.SetRaycastTarget(true);
    Element& face = kit::Fill(card, "Face");
    // Six units less in each direction leaves an edge of 3 all round, and the face's radius of 21
    // is the card's 24 less that 3, so the corners run parallel.
    face.SetSizeDelta({-6, -6});
    face.AddImage("", style::Surface).cornerRadius = 21;
    return card;
}

// Pointers to the row's elements, which belong to the card, for the caller to wire to its seek
// component and its time label.
struct TimeLineParts {
    Element* control;
    Element* line;
    Element* played;
    Element* time;
};

// Play control at the left, then the time line, then "mm:ss / mm:ss", on one row `y` units below
// the card's top; the names start with `prefix`.
TimeLineParts ControlRow(Element& card, const std::string& prefix, float width, float y,
                         Element*& playButton) {
    Element& play = kit::Place(card, prefix + "PlayBtn", {0, 1}, {88, 88}, {16, -y});
    play.AddImage(style::picture::Play, style::White);
    playButton = &play;
    const float timeWidth = 170;
    // The line takes what the button, the time and the gaps leave. For a card 688 wide that is 688
    // - 306 = 382: it starts at 120 and ends at 502, where the box of the right-aligned time
    // begins.
    const float lineWidth = width - 16 - 88 - 16 - timeWidth - 16;
    Element& line = kit::Place(card, prefix + "Timeline", {0, 1}, {lineWidth, 12}, {16 + 88 + 16, -(y + 38)});
    ScrollBar& shown = line.AddScrollBar();
    shown.trackColor = style::Divider;
    // The bar draws only its track. The played part is the separate element below, which starts
    // with no width.
    shown.fillColor = Color{0, 0, 0, 0};
    Element& played = kit::Place(line, prefix + "Playbar", {0, 0.5f}, {0, 12});
    played.AddImage("", style::BrandDeep).cornerRadius = 6;
    // Taller than the track and invisible: where the finger puts the position.
    Element& control =
        kit::Place(card, prefix + "TimelineCtrl", {0, 1}, {lineWidth + 16, 72}, {16 + 88 + 8, -(y + 8)});
    // The strip reaches 8 units past each end of the line, so the very start and end are easier to
    // hit. Button, line, strip and time are all centred 44 units below `y`.
    ScrollBar& touched = control.AddScrollBar();
    touched.trackColor = Color{0, 0, 0, 0};
    touched.fillColor = Color{0, 0, 0, 0};
    Element& time = kit::Place(card, prefix + "Time", {1, 1}, {timeWidth, 60}, {-16, -(y + 14)});
    kit::Text(time, "00:00 / 00:00", style::CaptionFont, style::InkSoft, TextAlign::Right);
    return {&control, &line, &played, &time};
}

}  // namespace

// Elements added later to the root lie over earlier ones, so the shade is built before the cards.
// The lesson and masks are kept as plain pointers and must outlive the component.
void BuildLessonMediaAreas(Engine& engine, Element& root, LessonRoot& lesson, LessonUIMaskRoot& masks,
                           float barTop, float barHeight, float top, float listHeight) {
    auto& areas = kit::Place(root, "LessonMediaAreas", {0, 0}, {0, 0}).AddComponent<LessonMediaAreas>();
    areas.Lesson = &lesson;
    areas.BusyMasks = {masks.SentenseMask, masks.SoundbtnMask, masks.RecordbtnMask};
    const float cardWidth = engine.LayoutWidth() - 32;

    // While a card is open the rest of the list is shaded; a tap there closes the card.
    Element& shade = kit::TopBand(root, "LessonMediaShade", top, listHeight);
    // Narrowed like the cards, so that shade and card share the same left and right edges.
    shade.SetSizeDelta({-32, listHeight});
    shade.AddImage("", Color{20, 16, 40, 90}).cornerRadius = 24;
    shade.SetRaycastTarget(true);
    // The shade does not know which card is open, so a tap runs both close methods; the one for
    // the closed card has nothing left to do.
    shade.OnTap(areas, &LessonMediaAreas::CloseAudio, "CloseAudio");
    shade.AlsoOnTap(areas, &LessonMediaAreas::CloseVideo, "CloseVideo");
    shade.Hide();
    areas.Shade = &shade;

    // The lesson audio.
    Element& audioArea = Card(root, "LessonAudioArea", top, 184);
    audioArea.AddSoundSource();
    auto& audio = audioArea.AddComponent<AudioRoot>();
    audio.LessonSource = &lesson;
    Element& audioClose = CardHead(audioArea, "headphones", "課文朗讀", "LessonAudioCloseBtn");
    audioClose.OnTap(areas, &LessonMediaAreas::CloseAudio, "CloseAudio");
    // The card lies over the list: Esc closes it before the menu's turn, Space plays and pauses.
    audioClose.BindKey(Key::Escape);
    Element* audioPlayButton = nullptr;
    // The row starts 84 down, below the 76 of the head, and its button is 88 high: it ends at 172,
    // which leaves 12 of the card's 184 free.
    const TimeLineParts audioLine = ControlRow(audioArea, "LessonAudio", cardWidth, 84, audioPlayButton);
    auto& audioPlay = audioArea.AddComponent<AudioPlay>();
    audioPlay.audioCtrl = &audio;
    audioPlay.PlayAudioBtn = audioPlayButton;
    audioPlay.PlayBtn = style::picture::Play;
    audioPlay.PauseBtn = style::picture::Pause;
    audioPlayButton->OnTap(audioPlay, &AudioPlay::playAudio, "playAudio");
    audioPlayButton->BindKey(Key::Space);
    auto& audioSeek = audioArea.AddComponent<AudioSeek>();
    audioSeek.audioCtrl = &audio;
    audioSeek.TimelineCtrl = audioLine.control;
    audioSeek.Timeline = audioLine.line;
    audioSeek.Playbar = audioLine.played;
    auto& audioScrub = audioLine.control->AddComponent<TimelineScrub>();
    audioScrub.AudioTimeLine = &audioSeek;
    // Drags and taps on the strip both go to the same scrub component, which is given only the
    // audio seek here; the video's gets only the video seek.
    audioLine.control->SetDragTarget(&audioScrub);
    audioLine.control->OnTap(audioScrub, &TimelineScrub::Tap, "seekTime");
    // Its top, 98, is the row's 84 plus the 14 by which the time label is set down, so status and
    // time appear at the same height.
    Element& audioStatus =
        kit::Place(audioArea, "LessonAudioStatus", {1, 1}, {cardWidth - 140, 60}, {-16, -98});
    kit::Text(audioStatus, "", style::CaptionFont, style::InkSoft, TextAlign::Right);
    areas.Audio = &audio;
    areas.AudioArea = &audioArea;
    areas.AudioStatus = &audioStatus;
    areas.AudioTime = audioLine.time;
    audioArea.Hide();

    // The lesson video: a 16:9 screen between the head and the controls.
    const float screenWidth = cardWidth - 32;
    const float screenHeight = screenWidth * 9 / 16;
    // Head, picture and 112 for the controls: a gap of 12, the 88 of the button and 12 below. With
    // a card 688 wide the screen is 656 by 369 and the card 557 high.
    const float videoHeight = 76 + screenHeight + 112;
    Element& videoArea = Card(root, "LessonVideoArea", top, videoHeight);
    auto& video = videoArea.AddComponent<VideoRoot>();
    video.LessonSource = &lesson;
    videoArea.AddComponent<VideoCC>();
    videoArea.AddComponent<VideoFullScreen>();
    Element& videoClose = CardHead(videoArea, "film", "課文影片", "LessonVideoCloseBtn");
    videoClose.OnTap(areas, &LessonMediaAreas::CloseVideo, "CloseVideo");
    videoClose.BindKey(Key::Escape);
    Element& screen =
        kit::Place(videoArea, "LessonVideoScreen", {0.5f, 1}, {screenWidth, screenHeight}, {0, -76});
    screen.AddImage("", Color{24, 20, 36, 255}).cornerRadius = 12;
    screen.AddRawImage().preserveAspect = true;
    video.scrMedia = &screen.AddComponent<VideoPlayerComponent>();
    Element& hint = kit::Fill(screen, "LessonVideoHint");
    kit::Place(hint, "Icon", {0.5f, 0.5f}, {120, 120}, {0, 30}).AddImage("film", style::Brand);
    // Placed inside the hint, so it goes away together with the film mark once a picture is there.
    Element& videoStatus =
        kit::Place(hint, "LessonVideoStatus", {0.5f, 0.5f}, {screenWidth - 40, 56}, {0, -64});
    kit::Text(videoStatus, "", style::SmallFont, style::White, TextAlign::Center);
    Element* videoPlayButton = nullptr;
    const TimeLineParts videoLine =
        ControlRow(videoArea, "LessonVideo", cardWidth, 76 + screenHeight + 12, videoPlayButton);
    auto& videoPlay = videoArea.AddComponent<VideoPlay>();
    videoPlay.videoCtrl = &video;
    videoPlay.PlayVideoBtn = videoPlayButton;
    videoPlay.PlayBtn = style::picture::Play;
    videoPlay.PauseBtn = style::picture::Pause;
    videoPlayButton->OnTap(videoPlay, &VideoPlay::playVideo, "playVideo");
    videoPlayButton->BindKey(Key::Space);
    auto& videoSeek = videoArea.AddComponent<VideoSeek>();
    videoSeek.videoCtrl = &video;
    videoSeek.TimelineCtrl = videoLine.control;
    videoSeek.Timeline = videoLine.line;
    videoSeek.Playbar = videoLine.played;
    auto& videoScrub = videoLine.control->AddComponent<TimelineScrub>();
    videoScrub.VideoTimeLine = &videoSeek;
    videoLine.control->SetDragTarget(&videoScrub);
    videoLine.control->OnTap(videoScrub, &TimelineScrub::Tap, "seekTime");
    auto& layout = videoArea.AddComponent<VideoLayout>();
    layout.VideoScreen = &screen;
    layout.VideoTimeLine = videoLine.line;
    layout.VideoPlayBtn = videoPlayButton;
    areas.Video = &video;
    areas.VideoArea = &videoArea;
    areas.VideoScreen = &screen;
    areas.VideoHint = &hint;
    areas.VideoStatus = &videoStatus;
    areas.VideoTime = videoLine.time;
    videoArea.Hide();

    // The openers, at the left of the band under the title bar (the band's text is centred).
    Element& audioOpen = Opener(root, "LessonAudioOpenBtn", "headphones", 12, barTop, barHeight);
    audioOpen.OnTap(areas, &LessonMediaAreas::OpenAudio, "OpenAudio");
    // Set 84 further right, the width of the first opener, so the two touch areas meet without
    // overlapping. The place is fixed: it does not move left when the lesson has no audio.
    Element& videoOpen = Opener(root, "LessonVideoOpenBtn", "film", 12 + 84, barTop, barHeight);
    videoOpen.OnTap(areas, &LessonMediaAreas::OpenVideo, "OpenVideo");
    areas.AudioOpenBtn = &audioOpen;
    areas.VideoOpenBtn = &videoOpen;
    // Both stay hidden until Update finds a loaded lesson with the medium in question.
    audioOpen.Hide();
    videoOpen.Hide();
}

}  // namespace quillora
