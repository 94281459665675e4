#pragma once

#include <SDL.h>

#include <memory>
#include <string>

#include "platform/audio/microphone.hpp"
#include "platform/core/host.hpp"

namespace quillora {

// SDL's default capture device, opened at the rate asked for (8000 Hz for recordings), mono,
// float samples; SDL converts from whatever the hardware does. Captured audio is queued by
// SDL and copied into the capture clip on the main thread once a frame, so the clip is only
// ever written by the main thread.
class SdlMicrophone final : public Microphone {
public:
    SdlMicrophone() = default;
    ~SdlMicrophone() override;
    SdlMicrophone(const SdlMicrophone&) = delete;
    SdlMicrophone& operator=(const SdlMicrophone&) = delete;

    // Opens the device; without one the clip is handed out all the same and stays silent,
    // with LastError() saying why.
    std::shared_ptr<AudioClip> Start(bool loop, int lengthSec, int frequency) override;
    void End() override;
    bool IsRecording() const override { return recording_; }
    // Whether a capture device can be opened now.
    bool Available() const override;
    void Update(double secondsSinceStart) override;
    int Position() const override;
    const std::string& LastError() const { return error_; }

    // Opens and closes the default capture device once: the desktop's answer to "may the app
    // record?".
    static bool CanOpenCaptureDevice(std::string* why = nullptr);

private:
    void Drain();
    void Close();

    SDL_AudioDeviceID device_ = 0;
    std::shared_ptr<AudioClip> clip_;
    bool loop_ = false;
    bool recording_ = false;
    std::int64_t written_ = 0;
    std::string error_;
};

// The record-audio permission on the desktop: granted when a capture device can be opened.
// Other permissions are granted. Requests are answered by looking again.
class CapturePermissions final : public Permissions {
public:
    bool Granted(std::string_view permission) const override;
    void Request(std::string_view permission) override;
};

}  // namespace quillora
