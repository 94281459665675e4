#include "runtime/app_runtime.hpp"

#include <malloc.h>

#include "platform/audio/audio_output.hpp"
#include "platform/audio/microphone.hpp"
#include "platform/audio/mp3_decoder.hpp"
#include "platform/audio/sound_source.hpp"
#include "platform/audio/time_stretch.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/off_frame.hpp"
#include "platform/http/curl_http.hpp"
#include "platform/render/assets_dir.hpp"
#include "platform/render/font_text_measurer.hpp"
#include "platform/render/image_decoder.hpp"
#include "platform/video/mpv_video_player.hpp"
#include "scenes/scenes.hpp"
#include "speech/sound_table.hpp"

namespace quillora {

struct AppRuntime::Parts {
    FixedPermissions permissions;
    CurlHttp http;
    NullAudioOutput nullAudio;
    AudioOutput* audio = &nullAudio;
    std::unique_ptr<Microphone> ownMicrophone;
    Microphone* microphone = nullptr;
    // Row heights come from the same fonts the renderer draws with, headless too.
    FontTextMeasurer textMeasurer;
    // Before the engine: it goes after it, once no task waits for its work.
    FrameWorker worker;
    std::unique_ptr<Engine> engine;
    std::int64_t lastTrimFrame = -1;
    explicit Parts(bool granted) : permissions(granted), http(CurlHttpOptions::FromEnvironment()) {}
};

AppRuntime::AppRuntime(const AppOptions& options, AppDevices devices)
    : parts_(std::make_unique<Parts>(options.micPermission)) {
    // Large blocks (clips, transfer buffers) get pages of their own, which go back to the system
    // when freed. Left to itself the allocator raises this threshold after the first such block
    // is freed, and later ones land between small allocations where their pages stay resident.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    Parts& p = *parts_;
    std::string micProblem;
    if (options.micWav) {
        auto wav = std::make_unique<WavFileMicrophone>(*options.micWav);
        if (!wav->Available()) micProblem = "microphone file unusable: " + wav->Error();
        p.ownMicrophone = std::move(wav);
    } else if (devices.microphone == nullptr) {
        p.ownMicrophone = std::make_unique<NoMicrophone>();
    }
    p.microphone = p.ownMicrophone ? p.ownMicrophone.get() : devices.microphone;
    if (devices.audio != nullptr) p.audio = devices.audio;

    EngineServices services;
    services.permissions = devices.permissions != nullptr ? devices.permissions : &p.permissions;
    services.http = &p.http;
    services.audio = p.audio;
    services.microphone = p.microphone;
    services.urlOpener = devices.urlOpener;
    services.noSoundOutput = devices.noSoundOutput;
    services.textMeasurer = &p.textMeasurer;
    services.newSoundSource = [&p](const SoundSource* copyFrom) { return p.audio->NewSource(copyFrom); };
    // What a finished download or a dropped clip leaves behind goes back to the system, not
    // only to the allocator: a lesson's two hundred replies and clips otherwise leave freed
    // pages resident. At most once a frame; it costs a walk over the free memory.
    services.unloadUnusedAssets = [&p] {
        const std::int64_t frame = p.engine ? p.engine->Clock().Frame() : 0;
        if (frame == p.lastTrimFrame) return;
        p.lastTrimFrame = frame;
        malloc_trim(0);
    };
    // Audio still being decoded or slowed a slice a frame is work in flight too.
    // A video loading or playing needs its frames as well.
    services.requestsInFlight = [&p] {
        return p.http.InFlight() + Mp3Decoder::Pending() + TimeStretcher::Pending() + p.worker.Pending() +
               static_cast<std::size_t>(MpvVideoPlayer::Busy());
    };
    services.newVideoPlayer = [&p, pictures = devices.videoPictures, sound = devices.videoSound] {
        MpvVideoOptions video;
        video.drawPictures = pictures;
        video.sound = sound;
        video.log = [&p](std::string_view line) {
            if (p.engine) p.engine->Log().Write("video", line);
        };
        return std::unique_ptr<VideoPlayer>(std::make_unique<MpvVideoPlayer>(std::move(video)));
    };
    services.decodeImage = [](std::span<const std::uint8_t> bytes, const PictureLimits& limits) {
        return DecodePicture(bytes, limits);
    };
    services.worker = &p.worker;
    p.engine = std::make_unique<Engine>(services, Files::FromEnvironment(), options.screenWidth,
                                        options.screenHeight);
    Engine& engine = *p.engine;
    // The output and the microphone follow the (virtual) clock; HTTP moves once a frame.
    engine.AddClockHook([&p, &engine] {
        p.audio->Update(engine.Clock().FrameTime());
        p.microphone->Update(engine.Clock().Time());
    });
    engine.AddPollHook([&p] { p.http.Poll(); });
    p.http.SetLog([&engine](std::string_view line) { engine.Log().Write("http", line); });
    if (!micProblem.empty()) engine.Log().Write(micProblem);
    // The word cards' KK symbols and tips, from the file a teacher may have edited: a line it
    // cannot use is logged and left out, a missing file leaves the cards without symbols.
    std::vector<std::string> soundProblems;
    SoundTable::InstallForApp(SoundTable::Read(FindAssetsDir() / SoundTable::FileName, &soundProblems));
    for (const std::string& problem : soundProblems) engine.Log().Write("sound table", problem);
    RegisterScenes(engine);
}

AppRuntime::~AppRuntime() = default;

Engine& AppRuntime::TheEngine() { return *parts_->engine; }

}  // namespace quillora
