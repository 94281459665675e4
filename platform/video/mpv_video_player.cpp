/*
 * Plays videos through libmpv and draws their pictures in software into a texture. Load, Play,
 * Pause, Unload and Seek set flags and send requests without waiting for the file; Update then
 * drains the library's events, which correct those flags, draws a due picture and keeps the count
 * of busy players. Since events of an earlier file can arrive after a new load, each is matched
 * against the playlist entry the last load made. State and the time getters just read the flags
 * and numbers gathered this way, so they are as fresh as the last call or Update.
 */
#include "platform/video/mpv_video_player.hpp"

#include <mpv/client.h>
#include <mpv/render.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>

#include "platform/core/widgets.hpp"

namespace quillora {

namespace {

// Shared by all players: how many were Loading or Playing at their last Update. It is a plain int
// without a lock, so players must be updated and destroyed on one thread.
int busyPlayers = 0;

// The network protocols the demuxer and the streams may use. The brackets keep the commas
// inside one value; tcp and tls carry http and https.
constexpr const char* ProtocolWhitelist = "protocol_whitelist=[file,http,https,tcp,tls,crypto]";

// These numbers go out with each observed property and come back as reply_userdata, which is how
// HandleEvents tells the properties apart.
enum Observed : std::uint64_t { TimePos = 1, Duration, EofReached, PictureWidth, PictureHeight };
// The reply of a load carries this plus the load's number.
constexpr std::uint64_t LoadTag = std::uint64_t{1} << 32;

// A property that has no value at the moment arrives in another format and without data, and reads
// as 0.
double DoubleOf(const mpv_event_property& p) {
    return p.format == MPV_FORMAT_DOUBLE && p.data != nullptr ? *static_cast<double*>(p.data) : 0.0;
}

// The library passes a flag as an int, not as a bool.
bool FlagOf(const mpv_event_property& p) {
    return p.format == MPV_FORMAT_FLAG && p.data != nullptr && *static_cast<int*>(p.data) != 0;
}

// The playlist entry a load made, from the reply of its command; 0 when the reply names none.
std::int64_t EntryOf(const mpv_node& result) {
    if (result.format != MPV_FORMAT_NODE_MAP || result.u.list == nullptr) return 0;
    for (int i = 0; i < result.u.list->num; ++i) {
        const mpv_node& value = result.u.list->values[i];
        if (std::string_view(result.u.list->keys[i]) == "playlist_entry_id" &&
            value.format == MPV_FORMAT_INT64) {
            return value.u.int64;
        }
    }
    return 0;
}

std::int64_t IntOf(const mpv_event_property& p) {
    return p.format == MPV_FORMAT_INT64 && p.data != nullptr ? *static_cast<std::int64_t*>(p.data) : 0;
}

}  // namespace

// A start that fails halfway is undone here and leaves mpv_ null. The other methods take that as
// the sign of an unusable player: Load ends in Failed and the rest do nothing.
MpvVideoPlayer::MpvVideoPlayer(MpvVideoOptions options) : options_(std::move(options)) {
    if (!Start()) {
        if (render_ != nullptr) mpv_render_context_free(render_);
        render_ = nullptr;
        if (mpv_ != nullptr) mpv_terminate_destroy(mpv_);
        mpv_ = nullptr;
    }
}

MpvVideoPlayer::~MpvVideoPlayer() {
    // A player destroyed while loading or playing would otherwise stay in the count for good.
    if (counted_) --busyPlayers;
    // The render context goes before the player it draws for.
    if (render_ != nullptr) mpv_render_context_free(render_);
    if (mpv_ != nullptr) mpv_terminate_destroy(mpv_);
}

int MpvVideoPlayer::Busy() { return busyPlayers; }

bool MpvVideoPlayer::Start() {
    // The library refuses to start under a locale whose numbers are not written the C way.
    std::setlocale(LC_NUMERIC, "C");
    mpv_ = mpv_create();
    if (mpv_ == nullptr) {
        if (options_.log) options_.log("the video library could not be started");
        return false;
    }
    struct Setting {
        const char* name;
        const char* value;
        bool required;  // the player is not used without it
    };
    // Set before mpv_initialize, since options such as config and load-scripts are read while the
    // library initialises.
    const Setting settings[] = {
        {"config", "no", true},
        {"load-scripts", "no", true},
        {"ytdl", "no", true},
        {"load-unsafe-playlists", "no", true},
        {"access-references", "no", true},
        {"demuxer-lavf-o", ProtocolWhitelist, true},
        {"stream-lavf-o", ProtocolWhitelist, true},
        {"terminal", "no", true},
        {"idle", "yes", true},
        {"keep-open", "yes", true},
        {"vo", options_.drawPictures ? "libmpv" : "null", true},
        // Without sound: no output at all; with it, the library's default output.
        {"ao", options_.sound ? "" : "null", !options_.sound},
        // Built-in scripts, key bindings and files found beside a video: none of them is wanted
        // (some exist only in builds with a script interpreter).
        {"osc", "no", false},
        {"load-stats-overlay", "no", false},
        {"load-osd-console", "no", false},
        {"load-auto-profiles", "no", false},
        {"input-default-bindings", "no", false},
        {"input-vo-keyboard", "no", false},
        {"sub-auto", "no", false},
        {"audio-file-auto", "no", false},
        {"cover-art-auto", "no", false},
        {"network-timeout", "30", false},
    };
    for (const Setting& s : settings) {
        // An empty value leaves the option at the library's default.
        if (*s.value == '\0') continue;
        const int error = mpv_set_option_string(mpv_, s.name, s.value);
        // A refused optional setting is passed over, while a required one stops the start. The
        // audio output is required just when sound is off, because then no real output may be
        // opened.
        if (error < 0 && s.required) {
            if (options_.log) {
                options_.log(std::string("the video library refused ") + s.name + "=" + s.value + ": " +
                             mpv_error_string(error));
            }
            return false;
        }
    }
    // Warnings and worse arrive as events, and HandleEvents passes them to the log.
    mpv_request_log_messages(mpv_, "warn");
    if (mpv_initialize(mpv_) < 0) {
        if (options_.log) options_.log("the video library could not be initialised");
        return false;
    }
    // Observing reports the present value once and then each change, so the position needs no
    // polling.
    mpv_observe_property(mpv_, TimePos, "time-pos", MPV_FORMAT_DOUBLE);
    mpv_observe_property(mpv_, Duration, "duration", MPV_FORMAT_DOUBLE);
    mpv_observe_property(mpv_, EofReached, "eof-reached", MPV_FORMAT_FLAG);
    if (options_.drawPictures) {
        mpv_observe_property(mpv_, PictureWidth, "dwidth", MPV_FORMAT_INT64);
        mpv_observe_property(mpv_, PictureHeight, "dheight", MPV_FORMAT_INT64);
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        if (mpv_render_context_create(&render_, mpv_, params) < 0) {
            // Keeps the constructor's clean-up from freeing a context that was not made.
            render_ = nullptr;
            if (options_.log) options_.log("the video library cannot draw pictures in software");
            return false;
        }
        // Called on the library's threads: only a flag, read on the main thread.
        mpv_render_context_set_update_callback(
            render_, [](void* self) { static_cast<MpvVideoPlayer*>(self)->pictureDue_ = true; }, this);
    }
    return true;
}

// Sends the command without waiting for it. The argument list must end with a null pointer. A
// failure shows up just in the reply event, and HandleEvents looks at the reply of the newest load
// alone.
void MpvVideoPlayer::Command(std::initializer_list<const char*> args, std::uint64_t tag) {
    std::vector<const char*> list(args);
    list.push_back(nullptr);
    mpv_command_async(mpv_, tag, list.data());
}

void MpvVideoPlayer::Load(const std::string& url) {
    ++loadsAsked_;
    // Until the reply names the playlist entry of this load, no event can be matched to it.
    // Raising loadsAsked_ first makes replies to earlier loads stale.
    expected_ = Unknown;
    openedEarly_ = 0;
    loading_ = true;
    loaded_ = false;
    failed_ = false;
    ended_ = false;
    paused_ = true;
    position_ = 0;
    duration_ = 0;
    if (mpv_ == nullptr) {
        loading_ = false;
        failed_ = true;
        return;
    }
    // Opened paused: Play starts it, at once or once it is ready.
    mpv_set_property_string(mpv_, "pause", "yes");
    // The tag carries the load's number: if a second load follows before the first is answered,
    // the first reply bears LoadTag + 1 while loadsAsked_ is 2, and it is dropped.
    Command({"loadfile", url.c_str(), "replace"}, LoadTag + loadsAsked_);
}

void MpvVideoPlayer::Play() {
    if (mpv_ == nullptr || !(loading_ || loaded_)) return;
    // At its end the file is held on the last picture, so lifting the pause alone would show
    // nothing new. The flags change at once, without waiting for the library to report the seek.
    if (loaded_ && ended_) {
        Command({"seek", "0", "absolute+exact"});
        ended_ = false;
        position_ = 0;
    }
    // While loading this just records the wish, as State reports Loading before it looks at
    // paused_.
    paused_ = false;
    mpv_set_property_string(mpv_, "pause", "no");
}

void MpvVideoPlayer::Pause() {
    if (mpv_ == nullptr || !(loading_ || loaded_)) return;
    paused_ = true;
    mpv_set_property_string(mpv_, "pause", "yes");
}

void MpvVideoPlayer::Unload() {
    if (mpv_ == nullptr) return;
    // A reply still on its way is dropped too, since HandleEvents takes one just while expected_
    // is Unknown.
    expected_ = None;  // whatever the library still says of the old file is out of date
    loading_ = loaded_ = failed_ = ended_ = false;
    paused_ = true;
    position_ = duration_ = 0;
    Command({"stop"});
}

void MpvVideoPlayer::Seek(int milliseconds) {
    if (mpv_ == nullptr || !loaded_) return;
    const int ms = std::max(0, milliseconds);
    char seconds[32];
    // Built from whole numbers, so no rounding comes in: 5070 becomes "5.070".
    std::snprintf(seconds, sizeof seconds, "%d.%03d", ms / 1000, ms % 1000);
    Command({"seek", seconds, "absolute+exact"});
}

int MpvVideoPlayer::PositionMilliseconds() const {
    if (!loaded_ || !std::isfinite(position_)) return 0;
    // With a duration still unknown, and so 0, the position reads 0 as well.
    const double ms = std::clamp(position_, 0.0, std::max(duration_, 0.0)) * 1000.0;
    // Converting a double beyond the range of int is undefined, hence the cap here and the
    // isfinite test above.
    return static_cast<int>(std::min(ms, 2147483647.0));
}

int MpvVideoPlayer::DurationMilliseconds() const {
    if (!loaded_ || !std::isfinite(duration_) || duration_ <= 0) return 0;
    return static_cast<int>(std::min(duration_ * 1000.0, 2147483647.0));
}

// The order decides, as several flags can hold at once: paused_ is also true during a load that
// Play has not touched and at the end of a video, so it is asked last.
VideoState MpvVideoPlayer::State() const {
    if (failed_) return VideoState::Failed;
    if (loading_) return VideoState::Loading;
    if (!loaded_) return VideoState::Idle;
    if (ended_) return VideoState::Ended;
    return paused_ ? VideoState::Paused : VideoState::Playing;
}

void MpvVideoPlayer::Update(float /*frameSeconds*/) {
    if (mpv_ == nullptr) return;
    // Events come first, so that the drawing and the count below work with the newest size and
    // state.
    HandleEvents();
    if (render_ != nullptr) DrawPicture();
    const VideoState state = State();
    const bool busy = state == VideoState::Loading || state == VideoState::Playing;
    // counted_ remembers whether this player is in the total, so just a change moves it: Paused to
    // Playing adds one, Playing to Ended takes it off.
    if (busy != counted_) {
        busyPlayers += busy ? 1 : -1;
        counted_ = busy;
    }
}

void MpvVideoPlayer::Opened() {
    loading_ = false;
    loaded_ = true;
    // Changes the library told of before the file was known to be this load's were passed over.
    double value = 0;
    // If a read fails, the value stays as it was.
    if (mpv_get_property(mpv_, "duration", MPV_FORMAT_DOUBLE, &value) >= 0) duration_ = value;
    if (mpv_get_property(mpv_, "time-pos", MPV_FORMAT_DOUBLE, &value) >= 0) position_ = value;
}

void MpvVideoPlayer::HandleEvents() {
    for (;;) {
        // A timeout of 0 returns at once, with MPV_EVENT_NONE when the queue is empty. The event
        // and its data are valid just until the next call, so what is needed later is copied out.
        const mpv_event* event = mpv_wait_event(mpv_, 0);
        if (event->event_id == MPV_EVENT_NONE) break;
        // What the library says of a file other than the one last asked for is out of date.
        const bool current = expected_ > 0 && playing_ == expected_;
        switch (event->event_id) {
            case MPV_EVENT_START_FILE:
                // Recorded for any file, expected or not; the comparison with expected_ happens on
                // later events.
                playing_ = static_cast<const mpv_event_start_file*>(event->data)->playlist_entry_id;
                break;
            case MPV_EVENT_FILE_LOADED:
                if (current && loading_) {
                    Opened();
                } else if (expected_ == Unknown) {
                    openedEarly_ = playing_;  // before the load's reply named its entry
                }
                break;
            case MPV_EVENT_END_FILE: {
                const auto* end = static_cast<const mpv_event_end_file*>(event->data);
                // Compared by the entry the event itself names, as playing_ may already stand for
                // another file.
                if (expected_ <= 0 || end->playlist_entry_id != expected_) break;
                // Other reasons change nothing here: a video that runs out is held open and
                // reported through EofReached, and a stop or a replacement has already reset the
                // flags.
                if (end->reason == MPV_END_FILE_REASON_ERROR) {
                    if (options_.log) {
                        options_.log(std::string("the video could not be played: ") +
                                     mpv_error_string(end->error));
                    }
                    failed_ = true;
                    loading_ = loaded_ = false;
                    position_ = duration_ = 0;
                }
                break;
            }
            case MPV_EVENT_COMMAND_REPLY: {
                if (event->reply_userdata != LoadTag + loadsAsked_ || expected_ != Unknown) break;
                if (event->error < 0) {
                    // A load the library would not even start.
                    expected_ = None;
                    failed_ = true;
                    loading_ = false;
                    break;
                }
                // The reply and the opening of the file can come in either order. If entry 7 opens
                // first, openedEarly_ is 7, and the reply naming 7 calls Opened below; if the
                // reply comes first, the later MPV_EVENT_FILE_LOADED does it.
                expected_ = EntryOf(static_cast<const mpv_event_command*>(event->data)->result);
                // A reply without an entry falls back to the file that started last.
                if (expected_ <= 0) expected_ = playing_ > 0 ? playing_ : None;
                // The comparison keeps out an older file that opened while this load was still
                // waiting for its reply.
                if (openedEarly_ > 0 && openedEarly_ == expected_ && loading_) Opened();
                break;
            }
            case MPV_EVENT_PROPERTY_CHANGE: {
                if (!current) break;
                const auto& p = *static_cast<const mpv_event_property*>(event->data);
                switch (event->reply_userdata) {
                    case TimePos:
                        position_ = DoubleOf(p);
                        break;
                    case Duration:
                        duration_ = DoubleOf(p);
                        break;
                    case EofReached:
                        // After a seek back from the end the flag turns false while paused_ stays
                        // true, so the state goes from Ended to Paused.
                        ended_ = loaded_ && FlagOf(p);
                        // Kept at its end, the library pauses.
                        if (ended_) paused_ = true;
                        break;
                    case PictureWidth:
                        pictureWidth_ = IntOf(p);
                        break;
                    case PictureHeight:
                        pictureHeight_ = IntOf(p);
                        break;
                    default:
                        break;
                }
                break;
            }
            case MPV_EVENT_LOG_MESSAGE: {
                const auto* message = static_cast<const mpv_event_log_message*>(event->data);
                if (options_.log) {
                    std::string text = std::string(message->prefix) + ": " + message->text;
                    while (!text.empty() && text.back() == '\n') text.pop_back();
                    options_.log(text);
                }
                break;
            }
            default:
                break;
        }
    }
}

void MpvVideoPlayer::DrawPicture() {
    // The flag is cleared before the library is asked, so a picture announced from now on sets it
    // again and is drawn at a later Update.
    if (!pictureDue_.exchange(false)) return;
    // The callback can fire without a new picture; this bit says whether there is one to draw.
    if ((mpv_render_context_update(render_) & MPV_RENDER_UPDATE_FRAME) == 0) return;
    if (pictureWidth_ <= 0 || pictureHeight_ <= 0) return;
    // Rows a multiple of 64 bytes long, which the library's software scaler is fastest with.
    const std::int64_t limit = std::max(16, options_.maxPictureWidth);
    // 16 pixels of 4 bytes make the 64. With a limit of 1000, a picture of 1920 by 1080 becomes
    // 992 wide, and 1080 * 992 / 1920 gives a height of 558.
    std::int64_t width = std::min(pictureWidth_, limit) / 16 * 16;
    if (width < 16) width = 16;
    std::int64_t height = std::max<std::int64_t>(
        1, std::llround(static_cast<double>(pictureHeight_) * static_cast<double>(width) /
                        static_cast<double>(pictureWidth_)));
    // A very tall picture loses its proportions here rather than growing the buffer without limit.
    height = std::min<std::int64_t>(height, 4096);
    // While the size stays the same the buffer is drawn over in place, so holders of the pointer
    // see the new pixels. A new size gets a new texture, and the old one lives on for those who
    // still hold it.
    if (!picture_ || picture_->width != width || picture_->height != height) {
        auto picture = std::make_shared<Texture>();
        picture->width = static_cast<int>(width);
        picture->height = static_cast<int>(height);
        picture->order = PixelOrder::Bgrx;
        picture->rgba.assign(static_cast<std::size_t>(width * height * 4), 0);
        picture_ = std::move(picture);
    }
    int size[2] = {picture_->width, picture_->height};
    std::size_t stride = static_cast<std::size_t>(picture_->width) * 4;
    int block = 0;
    // Four bytes a pixel with the last one unused, which has to agree with PixelOrder::Bgrx and
    // the stride.
    char format[] = "bgr0";
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, size},
        {MPV_RENDER_PARAM_SW_FORMAT, format},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride},
        {MPV_RENDER_PARAM_SW_POINTER, picture_->rgba.data()},
        // Without this each picture waits for its display time, a good part of a frame.
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    // The version rises just when the drawing worked, so a holder can tell by it that the pixels
    // changed.
    if (mpv_render_context_render(render_, params) >= 0) ++picture_->version;
}

// Null until the first drawing. Unload does not clear it, so the last picture stays available.
std::shared_ptr<const Texture> MpvVideoPlayer::Picture() const { return picture_; }

}  // namespace quillora
