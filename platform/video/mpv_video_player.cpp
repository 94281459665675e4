#include "platform/video/mpv_video_player.hpp"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>

#include "platform/core/widgets.hpp"
#include "platform/video/mpv_library.hpp"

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

double DoubleOf(const mpv::EventProperty& p) {
    return p.format == mpv::FormatDouble && p.data != nullptr ? *static_cast<double*>(p.data) : 0.0;
}

bool FlagOf(const mpv::EventProperty& p) {
    return p.format == mpv::FormatFlag && p.data != nullptr && *static_cast<int*>(p.data) != 0;
}

// The playlist entry a load made, from the reply of its command; 0 when the reply names none.
std::int64_t EntryOf(const mpv::Node& result) {
    if (result.format != mpv::FormatNodeMap || result.u.list == nullptr) return 0;
    for (int i = 0; i < result.u.list->num; ++i) {
        const mpv::Node& value = result.u.list->values[i];
        if (std::string_view(result.u.list->keys[i]) == "playlist_entry_id" &&
            value.format == mpv::FormatInt64) {
            return value.u.int64;
        }
    }
    return 0;
}

std::int64_t IntOf(const mpv::EventProperty& p) {
    return p.format == mpv::FormatInt64 && p.data != nullptr ? *static_cast<std::int64_t*>(p.data) : 0;
}

}  // namespace

MpvVideoPlayer::MpvVideoPlayer(MpvVideoOptions options) : options_(std::move(options)) {
    if (!Start()) Release();
}

MpvVideoPlayer::~MpvVideoPlayer() {
    if (counted_) --busyPlayers;
    Release();
}

void MpvVideoPlayer::Release() {
    // The render context goes before the player it draws for; destroying the player waits for
    // its threads, and its buffers and decoders go with it.
    if (render_ != nullptr) lib_->render_context_free(render_);
    render_ = nullptr;
    if (mpv_ != nullptr) lib_->terminate_destroy(mpv_);
    mpv_ = nullptr;
    picture_.reset();
    pictureDue_ = false;
    pictureWidth_ = pictureHeight_ = 0;
    expected_ = None;
    playing_ = openedEarly_ = 0;
}

int MpvVideoPlayer::Busy() { return busyPlayers; }

bool MpvVideoPlayer::Start() {
    // Loaded on the first video opened, not at start: a run that never opens one maps none of
    // the library and its codecs.
    std::string why;
    lib_ = mpv::Load(options_.library, &why);
    if (lib_ == nullptr) {
        if (options_.log) options_.log(why);
        return false;
    }
    // The library refuses to start under a locale whose numbers are not written the C way.
    std::setlocale(LC_NUMERIC, "C");
    mpv_ = lib_->create();
    if (mpv_ == nullptr) {
        if (options_.log) options_.log("the video library could not be started");
        return false;
    }
    struct Setting {
        const char* name;
        const char* value;
        bool required;  // the player is not used without it
    };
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
        if (*s.value == '\0') continue;
        const int error = lib_->set_option_string(mpv_, s.name, s.value);
        if (error < 0 && s.required) {
            if (options_.log) {
                options_.log(std::string("the video library refused ") + s.name + "=" + s.value + ": " +
                             lib_->error_string(error));
            }
            return false;
        }
    }
    lib_->request_log_messages(mpv_, "warn");
    if (lib_->initialize(mpv_) < 0) {
        if (options_.log) options_.log("the video library could not be initialised");
        return false;
    }
    lib_->observe_property(mpv_, TimePos, "time-pos", mpv::FormatDouble);
    lib_->observe_property(mpv_, Duration, "duration", mpv::FormatDouble);
    lib_->observe_property(mpv_, EofReached, "eof-reached", mpv::FormatFlag);
    if (options_.drawPictures) {
        lib_->observe_property(mpv_, PictureWidth, "dwidth", mpv::FormatInt64);
        lib_->observe_property(mpv_, PictureHeight, "dheight", mpv::FormatInt64);
        mpv::RenderParam params[] = {
            {mpv::RenderApiType, const_cast<char*>(mpv::RenderApiSoftware)},
            {mpv::RenderInvalid, nullptr},
        };
        if (lib_->render_context_create(&render_, mpv_, params) < 0) {
            render_ = nullptr;
            if (options_.log) options_.log("the video library cannot draw pictures in software");
            return false;
        }
        // Called on the library's threads: only a flag, read on the main thread.
        lib_->render_context_set_update_callback(
            render_, [](void* self) { static_cast<MpvVideoPlayer*>(self)->pictureDue_ = true; }, this);
    }
    return true;
}

void MpvVideoPlayer::Command(std::initializer_list<const char*> args, std::uint64_t tag) {
    std::vector<const char*> list(args);
    list.push_back(nullptr);
    lib_->command_async(mpv_, tag, list.data());
}

void MpvVideoPlayer::Load(const std::string& url) {
    ++loadsAsked_;
    expected_ = Unknown;
    openedEarly_ = 0;
    loading_ = true;
    loaded_ = false;
    failed_ = false;
    ended_ = false;
    paused_ = true;
    position_ = 0;
    duration_ = 0;
    // After an unload the player is made again.
    if (mpv_ == nullptr && (lib_ == nullptr || !Start())) {
        Release();
        loading_ = false;
        failed_ = true;
        return;
    }
    // Opened paused: Play starts it, at once or once it is ready.
    lib_->set_property_string(mpv_, "pause", "yes");
    Command({"loadfile", url.c_str(), "replace"}, LoadTag + loadsAsked_);
}

void MpvVideoPlayer::Play() {
    if (mpv_ == nullptr || !(loading_ || loaded_)) return;
    if (loaded_ && ended_) {
        Command({"seek", "0", "absolute+exact"});
        ended_ = false;
        position_ = 0;
    }
    paused_ = false;
    lib_->set_property_string(mpv_, "pause", "no");
}

void MpvVideoPlayer::Pause() {
    if (mpv_ == nullptr || !(loading_ || loaded_)) return;
    paused_ = true;
    lib_->set_property_string(mpv_, "pause", "yes");
}

void MpvVideoPlayer::Unload() {
    loading_ = loaded_ = failed_ = ended_ = false;
    paused_ = true;
    position_ = duration_ = 0;
    if (counted_) {
        --busyPlayers;
        counted_ = false;
    }
    // A closed video keeps nothing: not the library's threads, not its buffers, not the last
    // picture. The next load starts a player again (a few milliseconds).
    Release();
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
    if (lib_->get_property(mpv_, "duration", mpv::FormatDouble, &value) >= 0) duration_ = value;
    if (lib_->get_property(mpv_, "time-pos", mpv::FormatDouble, &value) >= 0) position_ = value;
}

void MpvVideoPlayer::HandleEvents() {
    for (;;) {
        const mpv::Event* event = lib_->wait_event(mpv_, 0);
        if (event->event_id == mpv::EventNone) break;
        // What the library says of a file other than the one last asked for is out of date.
        const bool current = expected_ > 0 && playing_ == expected_;
        switch (event->event_id) {
            case mpv::EventStartFile:
                playing_ = static_cast<const mpv::StartFile*>(event->data)->playlist_entry_id;
                break;
            case mpv::EventFileLoaded:
                if (current && loading_) {
                    Opened();
                } else if (expected_ == Unknown) {
                    openedEarly_ = playing_;  // before the load's reply named its entry
                }
                break;
            case mpv::EventEndFile: {
                const auto* end = static_cast<const mpv::EndFile*>(event->data);
                if (expected_ <= 0 || end->playlist_entry_id != expected_) break;
                if (end->reason == mpv::EndFileError) {
                    if (options_.log) {
                        options_.log(std::string("the video could not be played: ") +
                                     lib_->error_string(end->error));
                    }
                    failed_ = true;
                    loading_ = loaded_ = false;
                    position_ = duration_ = 0;
                }
                break;
            }
            case mpv::EventCommandReply: {
                if (event->reply_userdata != LoadTag + loadsAsked_ || expected_ != Unknown) break;
                if (event->error < 0) {
                    // A load the library would not even start.
                    expected_ = None;
                    failed_ = true;
                    loading_ = false;
                    break;
                }
                expected_ = EntryOf(static_cast<const mpv::CommandResult*>(event->data)->result);
                if (expected_ <= 0) expected_ = playing_ > 0 ? playing_ : None;
                if (openedEarly_ > 0 && openedEarly_ == expected_ && loading_) Opened();
                break;
            }
            case mpv::EventPropertyChange: {
                if (!current) break;
                const auto& p = *static_cast<const mpv::EventProperty*>(event->data);
                switch (event->reply_userdata) {
                    case TimePos:
                        position_ = DoubleOf(p);
                        break;
                    case Duration:
                        duration_ = DoubleOf(p);
                        break;
                    case EofReached:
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
            case mpv::EventLogMessage: {
                const auto* message = static_cast<const mpv::LogMessage*>(event->data);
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
    if (!pictureDue_.exchange(false)) return;
    if ((lib_->render_context_update(render_) & mpv::RenderUpdateFrame) == 0) return;
    if (pictureWidth_ <= 0 || pictureHeight_ <= 0) return;
    // Rows a multiple of 64 bytes long, which the library's software scaler is fastest with.
    const std::int64_t limit = std::max(16, options_.maxPictureWidth);
    std::int64_t width = std::min(pictureWidth_, limit) / 16 * 16;
    if (width < 16) width = 16;
    std::int64_t height = std::max<std::int64_t>(
        1, std::llround(static_cast<double>(pictureHeight_) * static_cast<double>(width) /
                        static_cast<double>(pictureWidth_)));
    height = std::min<std::int64_t>(height, 4096);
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
    char format[] = "bgr0";
    mpv::RenderParam params[] = {
        {mpv::RenderSwSize, size},
        {mpv::RenderSwFormat, format},
        {mpv::RenderSwStride, &stride},
        {mpv::RenderSwPointer, picture_->rgba.data()},
        // Without this each picture waits for its display time, a good part of a frame.
        {mpv::RenderBlockForTargetTime, &block},
        {mpv::RenderInvalid, nullptr},
    };
    if (lib_->render_context_render(render_, params) >= 0) ++picture_->version;
}

// Null until the first drawing. Unload does not clear it, so the last picture stays available.
std::shared_ptr<const Texture> MpvVideoPlayer::Picture() const { return picture_; }

}  // namespace quillora
