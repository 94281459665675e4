/*
 * Records from SDL's capture device into an AudioClip. Start creates the clip and opens the
 * device, SDL queues the samples, and Drain, run from Update and once more from End, copies them
 * into the clip. written_ counts the samples copied since Start; it is not wrapped when stored, so
 * Drain and Position each reduce it to a place in the clip. The permission check and Available
 * share one cached probe of the device.
 */
#include "desktop/sdl_microphone.hpp"

#include <algorithm>
#include <limits>
#include <vector>

namespace quillora {

namespace {

SDL_AudioDeviceID OpenCapture(int frequency, std::string& error) {
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0) {
        error = "audio is not initialised";
        return 0;
    }
    SDL_AudioSpec want{};
    want.freq = frequency;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = nullptr;  // queued: read with SDL_DequeueAudio on the main thread
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
    if (device == 0) error = SDL_GetError();
    return device;
}

constexpr std::string_view RecordAudio = "android.permission.RECORD_AUDIO";

}  // namespace

SdlMicrophone::~SdlMicrophone() { Close(); }

bool SdlMicrophone::CanOpenCaptureDevice(std::string* why) {
    // Opening a device is slow and, without one, makes the sound system complain on the
    // terminal: the answer is kept for a few seconds (per audio driver).
    struct Probe {
        std::string driver;
        Uint64 at = 0;
        bool openable = false;
        std::string error;
    };
    static Probe last;
    const char* current = SDL_GetCurrentAudioDriver();
    const std::string driver = current != nullptr ? current : "";
    const Uint64 now = SDL_GetTicks64();
    // An at of 0 means no probe was made yet, so a tick of 0 is stored as 1. Failures are cached
    // too: a device plugged in 2 seconds after one is noticed only once 5000 ms have passed.
    if (last.at == 0 || last.driver != driver || now - last.at > 5000) {
        last.driver = driver;
        last.at = std::max<Uint64>(now, 1);
        last.error.clear();
        const SDL_AudioDeviceID device = OpenCapture(8000, last.error);
        last.openable = device != 0;
        if (device != 0) SDL_CloseAudioDevice(device);
    }
    if (!last.openable && why != nullptr) *why = last.error;
    return last.openable;
}

bool SdlMicrophone::Available() const { return device_ != 0 || CanOpenCaptureDevice(); }

std::shared_ptr<AudioClip> SdlMicrophone::Start(bool loop, int lengthSec, int frequency) {
    // The product is checked in 64 bits before the int multiplication below: 300000 s at 8000 Hz
    // is 2400000000, more than an int holds.
    if (lengthSec <= 0 || frequency <= 0 ||
        static_cast<std::int64_t>(lengthSec) * frequency > std::numeric_limits<int>::max()) {
        return nullptr;
    }
    auto clip = AudioClip::Create("Microphone", lengthSec * frequency, 1, frequency);
    if (!clip) return nullptr;
    // Closing waits until the new clip exists, so a refused Start leaves a running recording
    // alone. Samples still queued for the old clip are dropped.
    Close();
    clip_ = clip;
    loop_ = loop;
    written_ = 0;
    recording_ = true;
    error_.clear();
    device_ = OpenCapture(frequency, error_);
    // SDL opens a device paused, so nothing is queued before this call.
    if (device_ != 0) SDL_PauseAudioDevice(device_, 0);
    return clip;
}

void SdlMicrophone::End() {
    // Drain does nothing without an open device and recording_ set, so it has to come first.
    Drain();
    Close();
    recording_ = false;
}

void SdlMicrophone::Close() {
    if (device_ == 0) return;
    SDL_CloseAudioDevice(device_);
    device_ = 0;
}

void SdlMicrophone::Update(double) {
    if (recording_) Drain();
}

void SdlMicrophone::Drain() {
    if (device_ == 0 || !clip_ || !recording_) return;
    const std::int64_t length = clip_->Samples();
    std::vector<float> chunk(4096);
    while (true) {
        const Uint32 bytes =
            SDL_DequeueAudio(device_, chunk.data(), static_cast<Uint32>(chunk.size() * sizeof(float)));
        if (bytes == 0) break;
        std::size_t count = bytes / sizeof(float);
        std::size_t from = 0;
        while (count > 0) {
            if (!loop_ && written_ >= length) {
                // The clip is full: capture ends, as the clip does not loop.
                recording_ = false;
                Close();
                return;
            }
            const std::int64_t at = written_ % length;
            const auto room = static_cast<std::size_t>(length - at);
            // A chunk that crosses the clip's end is split: with length 8000, written_ 7900 and
            // count 300, 100 samples go to 7900 and, when looping, 200 to 0.
            const std::size_t n = std::min(count, room);
            clip_->SetData(std::span<const float>(chunk.data() + from, n), static_cast<int>(at));
            written_ += static_cast<std::int64_t>(n);
            from += n;
            count -= n;
        }
    }
    if (!loop_ && written_ >= length) {
        recording_ = false;
        Close();
    }
}

int SdlMicrophone::Position() const {
    if (!clip_) return 0;
    const std::int64_t length = clip_->Samples();
    if (length == 0) return 0;
    // When looping this is the next write index: 20000 samples written into a clip of 8000 give
    // 4000.
    return static_cast<int>(loop_ ? written_ % length : std::min(written_, length));
}

bool CapturePermissions::Granted(std::string_view permission) const {
    if (permission != RecordAudio) return true;
    return SdlMicrophone::CanOpenCaptureDevice();
}

void CapturePermissions::Request(std::string_view) {
    // There is no dialog on the desktop: the device is either there or not, and Granted
    // looks again each time it is asked.
}

}  // namespace quillora
