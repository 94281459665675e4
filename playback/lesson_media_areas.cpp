/*
 * Builds and runs the two cards that lie over a lesson's sentence list, one playing its audio and
 * one its video. BuildLessonMedia makes the elements and links them to LessonMediaAreas, the two
 * player roots and their play and seek components; from then on taps call the open and close
 * methods. Update reads the masks, the cards and the players afresh and sets the shade, openers
 * and labels from them, so opening or closing a card needs no care for those. Links such as
 * AudioArea and Audio must be set before the first Update, which follows them without a check.
 */
#include "playback/lesson_media_areas.hpp"

#include "platform/audio/sound_source.hpp"
#include "platform/core/engine.hpp"
#include "platform/video/video_player_component.hpp"
#include "playback/audio_root.hpp"
#include "playback/player_controls.hpp"
#include "playback/story_audio_root.hpp"
#include "playback/timeline_scrub.hpp"
#include "playback/video_root.hpp"
#include "ui/controls.hpp"
#include "ui/kit.hpp"
#include "ui/style.hpp"

namespace quillora {

namespace {

// Writes only on a change, because Update comes through here again and again with the same answer.
void SetShown(Element& element, bool shown) {
    if (element.Shown() != shown) element.SetShown(shown);
}

std::string TimesText(float time, float duration) {
    return StoryAudioRoot::ElapsedText(time) + " / " + StoryAudioRoot::ElapsedText(duration);
}

}  // namespace

// The caller gives the returned close control its tap. The disc's radius of 26 is half its 52
// units, which makes it a circle.
Element& LessonCardHead(Element& card, const char* icon, std::string title, std::string closeName) {
    Element& head = kit::TopBand(card, "Head", 0, LessonCardHeadHeight);
    Element& disc = kit::Place(head, "Disc", {0, 0.5f}, {52, 52}, {20, 0});
    disc.AddImage("", style::BrandDeep).cornerRadius = 26;
    kit::Place(disc, "Icon", {0.5f, 0.5f}, {36, 36}).AddImage(icon, style::White);
    Element& text = kit::Place(head, "Title", {0, 0.5f}, {400, 52}, {88, 0});
    kit::Text(text, std::move(title), style::SmallFont, style::BrandDeep).bold = true;
    return ui::DiscButton(
        head, std::move(closeName), "close", {1, 0.5f}, {-4, 0},
        {.touch = {88, LessonCardHeadHeight}, .disc = 52, .icon = 36, .fill = style::InkSoft});
}

Element& LessonCard(Element& root, std::string name, float top, float height) {
    Element& card = kit::TopBand(root, std::move(name), top, height);
    // 32 units narrower than the root, the same width BuildLessonMedia works out as `cardWidth`;
    // the two must change together or the rows inside no longer fit.
    card.SetSizeDelta({-32, height});
    card.AddImage("", style::Brand).cornerRadius = 24;
    // Keeps a tap on the card from falling through to the shade, whose tap would close it.
    card.SetRaycastTarget(true);
    Element& face = kit::Fill(card, "Face");
    // Six units smaller leaves an edge of 3 on each side, and the radius of 21 is the card's 24
    // less that 3, so the edge keeps its width round the corners.
    face.SetSizeDelta({-6, -6});
    face.AddImage("", style::Surface).cornerRadius = 21;
    return card;
}

void LessonMediaAreas::SetLessonMedia(std::optional<std::string> audio, std::optional<std::string> video) {
    Audio->SetModuleAudio(std::move(audio));
    Video->SetModuleVideo(std::move(video));
}

void LessonMediaAreas::OpenAudio() {
    // Before the card is shown, so that the two cards are not open together; OpenVideo does the
    // same with the audio.
    CloseVideo();
    SetShown(*AudioArea, true);
    CardOpened.Emit();
    // Downloaded once; a try that failed is tried again when the card is opened again.
    if (!Audio->isAudioLoad && Audio->RunningTasks() == 0) {
        // Lets ShowAudio tell a download that has ended without a result from one not asked for
        // yet.
        audioAsked_ = true;
        Audio->SetAudioMgn();
    }
    Audio->CardOpened();
}

void LessonMediaAreas::CloseAudio() {
    SetShown(*AudioArea, false);
    // Closed, the card's audio stops where it is; its play control resumes it.
    if (Audio->source && Audio->source->IsPlaying()) Audio->source->Pause();
}

void LessonMediaAreas::OpenVideo() {
    CloseAudio();
    SetShown(*VideoArea, true);
    CardOpened.Emit();
    // CloseVideo unloads, so a card opened again after that loads its video anew.
    if (!Video->isVideoLoad) Video->SetVideoMgn();
}

void LessonMediaAreas::CloseVideo() {
    SetShown(*VideoArea, false);
    // Also reached with the card already closed, from OpenAudio and from a tap on the shade; the
    // test keeps that from unloading a video that isn't loaded.
    if (Video->isVideoLoad) Video->UnSetVideoMgn();
}

// The masks come first: the cards they close are then already hidden when the shade is worked out,
// and the labels of a closed card are left alone. A card opened while a mask is up is closed by
// the next Update.
void LessonMediaAreas::Update() {
    bool busy = false;
    for (const Element* mask : BusyMasks) busy = busy || mask->Shown();
    if (busy) {
        if (AudioArea->Shown()) CloseAudio();
        if (VideoArea->Shown()) CloseVideo();
    }
    SetShown(*Shade, AudioArea->Shown() || VideoArea->Shown());
    if (Image* shade = Shade->GetImage())
        shade->color = VideoArea->Shown() ? style::ListShade : style::ListShadeLight;
    // The module may arrive at any time, so the openers are worked out here and SetLessonMedia
    // need not show them.
    SetShown(*AudioOpenBtn, Audio->HasModuleAudio() && !busy);
    SetShown(*VideoOpenBtn, Video->HasModuleVideo() && !busy);
    if (AudioArea->Shown()) ShowAudio();
    if (VideoArea->Shown()) ShowVideo();
}

// Loaded, the card shows its time line and times. Until then the status takes their place: the
// download notice while a task runs, the failure text once a try was made and no task is left, and
// nothing before the first try.
void LessonMediaAreas::ShowAudio() {
    SetShown(*AudioLine, Audio->isAudioLoad);
    SetShown(*AudioLineCtrl, Audio->isAudioLoad);
    if (Audio->isAudioLoad) {
        SetShown(*AudioStatus, false);
        SetShown(*AudioTime, true);
        ShowLabelText(*AudioTime, TimesText(Audio->audioTime, Audio->audioDuration));
        return;
    }
    SetShown(*AudioTime, false);
    SetShown(*AudioStatus, true);
    ShowLabelText(*AudioStatus, Audio->RunningTasks() > 0 ? "課文音檔下載中…"
                                : audioAsked_             ? "音檔無法下載，關閉後再打開可重試"
                                                          : "");
}

// The status text follows the player's state alone, while the hint also depends on whether a
// picture has come.
void LessonMediaAreas::ShowVideo() {
    const VideoState state = Video->scrMedia->State();
    const RawImage* picture = VideoScreen->GetRawImage();
    const bool hasPicture = picture != nullptr && picture->texture != nullptr;
    std::string status;
    switch (state) {
        case VideoState::Loading:
            status = "影片載入中…";
            break;
        case VideoState::Failed:
            status = "影片無法播放";
            break;
        // Idle while the card is open means that nothing is loading and nothing can be played, so
        // the learner is told so.
        case VideoState::Idle:
            status = "這一課沒有可播放的影片";
            break;
        // Playing, paused and ended need no words; the empty text hides the label.
        default:
            break;
    }
    // A picture left on the screen while the state is Loading or Failed does not hide the hint,
    // which carries the status label.
    const bool playable =
        state == VideoState::Playing || state == VideoState::Paused || state == VideoState::Ended;
    // With a picture the hint gives way to it; without one (no video output) the film mark stays.
    SetShown(*VideoHint, !(playable && hasPicture));
    SetShown(*VideoStatus, !status.empty());
    ShowLabelText(*VideoStatus, status);
    ShowLabelText(*VideoTime, TimesText(Video->videoTime, Video->videoDuration));
}

namespace {

struct ControlRowParts {
    Element& play;
    Element& control;
    Element& line;
    Element& played;
    Element& time;
};

// Room in a control row for controls of its own: `before` and `after` the play control; the
// "mm:ss / mm:ss" under the time line's end instead of at its right.
struct ControlRowRoom {
    float before = 0;
    float after = 0;
    bool timeBelow = false;
};

// Play control at the left, then the time line, then "mm:ss / mm:ss", on one row `y` units below
// the card's top; the names start with `prefix`.
ControlRowParts ControlRow(Element& card, const std::string& prefix, float width, float y,
                           const ControlRowRoom& room = {}) {
    Element& play = ui::PictureButton(card, prefix + "PlayBtn", style::picture::Play, {0, 1}, {88, 88},
                                      {16 + room.before, -y});
    const float timeWidth = 170;
    // Left margin, play control and gap, with the extra room on either side of the control. With
    // 88 before and after, the line starts at 16 + 88 + 88 + 88 + 16 = 296; without extra room, at
    // 120.
    const float lineX = 16 + room.before + 88 + room.after + 16;
    const float lineWidth = width - lineX - 16 - (room.timeBelow ? 0 : timeWidth + 16);
    // 38 down plus half of its 12 is 44, the middle of the 88-unit play control. The touch area (8
    // + 36) and the times at the right (14 + 30) are centred on the same height.
    Element& line = kit::Place(card, prefix + "Timeline", {0, 1}, {lineWidth, 12}, {lineX, -(y + 38)});
    ScrollBar& shown = line.AddScrollBar();
    shown.trackColor = style::Divider;
    shown.fillColor = style::Transparent;
    // Starts with no width, as nothing has been played; WireControlRow hands it to the seek
    // component.
    Element& played = kit::Place(line, prefix + "Playbar", {0, 0.5f}, {0, 12});
    played.AddImage("", style::BrandDeep).cornerRadius = 6;
    // Taller than the track and invisible: where the finger puts the position.
    Element& control =
        kit::Place(card, prefix + "TimelineCtrl", {0, 1}, {lineWidth + 16, 72}, {lineX - 8, -(y + 8)});
    ScrollBar& touched = control.AddScrollBar();
    touched.trackColor = style::Transparent;
    touched.fillColor = style::Transparent;
    Element& time = room.timeBelow
                        ? kit::Place(card, prefix + "Time", {1, 1}, {timeWidth, 36}, {-16, -(y + 58)})
                        : kit::Place(card, prefix + "Time", {1, 1}, {timeWidth, 60}, {-16, -(y + 14)});
    kit::Text(time, "00:00 / 00:00", style::CaptionFont, style::InkSoft, TextAlign::Right);
    return {play, control, line, played, time};
}

// The row's play control plays and pauses through `play` (its handler `toggle`, named `name`),
// Space too, and the finger on its time line seeks through `seek`.
template <class Play, class Seek>
void WireControlRow(const ControlRowParts& row, Play& play, void (Play::*toggle)(), const char* name,
                    Seek& seek) {
    // Both cards go through here, so the play type must have PlayBtn and PauseBtn, and the seek
    // type TimelineCtrl, Timeline, Playbar and seekTime.
    play.PlayBtn = style::picture::Play;
    play.PauseBtn = style::picture::Pause;
    row.play.OnTap(play, toggle, name);
    row.play.BindKey(Key::Space);
    seek.TimelineCtrl = row.control;
    seek.Timeline = row.line;
    seek.Playbar = row.played;
    AddTimelineScrub(row.control).Seek.Connect(seek, &Seek::seekTime);
}

}  // namespace

LessonMediaPart BuildLessonMedia(Engine& engine, Element& root, const LessonMediaLayout& layout) {
    // On an element of its own, which nothing here hides: Update must go on while both cards are
    // hidden, since it is what shows the openers.
    auto& areas = kit::Place(root, "LessonMediaAreas", {0, 0}, {0, 0}).AddComponent<LessonMediaAreas>();
    const float cardWidth = engine.LayoutWidth() - 32;

    // While a card is open the rest of the list is shaded; a tap there closes the card.
    Element& shade = kit::TopBand(root, "LessonMediaShade", layout.listTop, layout.listHeight);
    shade.SetSizeDelta({-32, layout.listHeight});
    shade.AddImage("", style::ListShade).cornerRadius = 24;
    shade.SetRaycastTarget(true);
    // The shade serves both cards and doesn't know which is open, so a tap calls both close
    // methods; the one for the closed card finds nothing to hide.
    shade.OnTap(areas, &LessonMediaAreas::CloseAudio, "CloseAudio");
    shade.AlsoOnTap(areas, &LessonMediaAreas::CloseVideo, "CloseVideo");
    shade.Hide();
    areas.Shade = shade;

    // The lesson audio.
    Element& audioArea = LessonCard(root, "LessonAudioArea", layout.listTop, 184);
    audioArea.AddSoundSource();
    auto& audio = audioArea.AddComponent<AudioRoot>();
    Element& audioClose =
        LessonCardHead(audioArea, style::picture::Headphones, "課文朗讀", "LessonAudioCloseBtn");
    audioClose.OnTap(areas, &LessonMediaAreas::CloseAudio, "CloseAudio");
    // The card lies over the list: Esc closes it before the menu's turn, Space plays and pauses.
    audioClose.BindKey(Key::Escape);
    // ‹ and › at either side of the play control (the lesson's part gives them their work).
    const ControlRowParts audioRow =
        ControlRow(audioArea, "LessonAudio", cardWidth, 84, {.before = 88, .after = 88, .timeBelow = true});
    // The three controls stand side by side, each 88 wide: this one at 16, play at 16 + 88 = 104
    // and the next one at 192, ending at 280, 16 before the time line.
    Element& audioPrevious = ui::PictureButton(audioArea, "LessonAudioPrevBtn", style::picture::Back, {0, 1},
                                               {88, 88}, {16, -84}, style::BrandDeep);
    Element& audioNext = ui::PictureButton(audioArea, "LessonAudioNextBtn", style::picture::Next, {0, 1},
                                           {88, 88}, {16 + 88 + 88, -84}, style::BrandDeep);
    auto& audioPlay = audioArea.AddComponent<AudioPlay>();
    audioPlay.audioCtrl = audio;
    audioPlay.PlayAudioBtn = audioRow.play;
    auto& audioSeek = audioArea.AddComponent<AudioSeek>();
    audioSeek.audioCtrl = audio;
    WireControlRow(audioRow, audioPlay, &AudioPlay::playAudio, "playAudio", audioSeek);
    // Stands in the time line's row, 84 + 14 = 98 down, because ShowAudio shows either this or the
    // line.
    Element& audioStatus =
        kit::Place(audioArea, "LessonAudioStatus", {1, 1}, {cardWidth - 140, 60}, {-16, -98});
    kit::Text(audioStatus, "", style::CaptionFont, style::InkSoft, TextAlign::Right);
    areas.Audio = audio;
    areas.AudioArea = audioArea;
    areas.AudioStatus = audioStatus;
    areas.AudioTime = audioRow.time;
    areas.AudioLine = audioRow.line;
    areas.AudioLineCtrl = audioRow.control;
    audioArea.Hide();

    // The lesson video: a 16:9 screen between the head and the controls.
    const float screenWidth = cardWidth - 32;
    // With a layout 720 wide the card is 688 and the screen 656 by 369. The card's height is then
    // 76 for the head + 369 + 112 = 557.
    const float screenHeight = screenWidth * 9 / 16;
    const float videoHeight = 76 + screenHeight + 112;
    Element& videoArea = LessonCard(root, "LessonVideoArea", layout.listTop, videoHeight);
    auto& video = videoArea.AddComponent<VideoRoot>();
    videoArea.AddComponent<VideoCC>();
    videoArea.AddComponent<VideoFullScreen>();
    Element& videoClose = LessonCardHead(videoArea, style::picture::Film, "課文影片", "LessonVideoCloseBtn");
    videoClose.OnTap(areas, &LessonMediaAreas::CloseVideo, "CloseVideo");
    videoClose.BindKey(Key::Escape);
    // Starts right under the head, 76 down, the same 76 that is counted in `videoHeight` and in
    // the control row's place.
    Element& screen =
        kit::Place(videoArea, "LessonVideoScreen", {0.5f, 1}, {screenWidth, screenHeight}, {0, -76});
    screen.AddImage("", style::VideoScreen).cornerRadius = 12;
    screen.AddRawImage().preserveAspect = true;
    // ShowVideo reads the player's state through this link, and the picture from the raw image on
    // the same element.
    video.scrMedia = screen.AddComponent<VideoPlayerComponent>();
    Element& hint = kit::Fill(screen, "LessonVideoHint");
    kit::Place(hint, "Icon", {0.5f, 0.5f}, {120, 120}, {0, 30}).AddImage("film", style::Brand);
    // A child of the hint, so hiding the hint takes the status with it.
    Element& videoStatus =
        kit::Place(hint, "LessonVideoStatus", {0.5f, 0.5f}, {screenWidth - 40, 56}, {0, -64});
    kit::Text(videoStatus, "", style::SmallFont, style::White, TextAlign::Center);
    // 12 units under the screen; its 88-unit play control then leaves another 12 of the 112 below
    // it.
    const ControlRowParts videoRow = ControlRow(videoArea, "LessonVideo", cardWidth, 76 + screenHeight + 12);
    auto& videoPlay = videoArea.AddComponent<VideoPlay>();
    videoPlay.videoCtrl = video;
    videoPlay.PlayVideoBtn = videoRow.play;
    auto& videoSeek = videoArea.AddComponent<VideoSeek>();
    videoSeek.videoCtrl = video;
    WireControlRow(videoRow, videoPlay, &VideoPlay::playVideo, "playVideo", videoSeek);
    auto& videoLayout = videoArea.AddComponent<VideoLayout>();
    videoLayout.VideoScreen = screen;
    videoLayout.VideoTimeLine = videoRow.line;
    videoLayout.VideoPlayBtn = videoRow.play;
    areas.Video = video;
    areas.VideoArea = videoArea;
    areas.VideoScreen = screen;
    areas.VideoHint = hint;
    areas.VideoStatus = videoStatus;
    areas.VideoTime = videoRow.time;
    videoArea.Hide();

    // The openers, at the left of the band under the title bar (the band's text is centred).
    const ui::DiscLook opener{.touch = {LessonOpenerWidth, layout.barHeight}};
    Element& audioOpen = ui::DiscButton(root, "LessonAudioOpenBtn", style::picture::Headphones, {0, 1},
                                        {LessonOpenersLeft, -layout.barTop}, opener);
    audioOpen.OnTap(areas, &LessonMediaAreas::OpenAudio, "OpenAudio");
    // Starts where the audio opener ends: 12 + 84 = 96. It keeps that place when the lesson has no
    // audio and the first opener stays hidden.
    Element& videoOpen = ui::DiscButton(root, "LessonVideoOpenBtn", style::picture::Film, {0, 1},
                                        {LessonOpenersLeft + LessonOpenerWidth, -layout.barTop}, opener);
    videoOpen.OnTap(areas, &LessonMediaAreas::OpenVideo, "OpenVideo");
    areas.AudioOpenBtn = audioOpen;
    areas.VideoOpenBtn = videoOpen;
    // Both stay hidden until Update finds that the module has their medium, so neither can be
    // tapped before there is something to open.
    audioOpen.Hide();
    videoOpen.Hide();
    // These are references to elements and components of the scene's tree, so the part may be used
    // only as long as the root's children live.
    return {areas, audio, video, audioArea, audioPrevious, audioNext};
}

}  // namespace quillora
