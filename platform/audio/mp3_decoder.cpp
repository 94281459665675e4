#include "platform/audio/mp3_decoder.hpp"

#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace quillora {

namespace {

struct HandleDeleter {
    void operator()(mpg123_handle* h) const {
        mpg123_close(h);
        mpg123_delete(h);
    }
};

void InitOnce() {
    static std::once_flag once;
    // Needed by older library versions, harmless on newer ones.
    std::call_once(once, [] { mpg123_init(); });
}

std::shared_ptr<AudioClip> Fail(std::string* error, std::string text) {
    if (error != nullptr) *error = std::move(text);
    return nullptr;
}

}  // namespace

std::shared_ptr<AudioClip> DecodeMp3(std::span<const std::uint8_t> bytes, std::string name,
                                     std::string* error) {
    InitOnce();
    int code = MPG123_OK;
    std::unique_ptr<mpg123_handle, HandleDeleter> handle(mpg123_new(nullptr, &code));
    if (!handle)
        return Fail(error, std::string("MP3 decoder could not start: ") + mpg123_plain_strerror(code));
    mpg123_handle* h = handle.get();

    // Float output at the stream's own rate and channel count; gapless, so the LAME tag's
    // delay and padding are cut and a clip is as long as what was encoded.
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_FORCE_FLOAT | MPG123_QUIET | MPG123_GAPLESS, 0.0);
    mpg123_format_none(h);
    const long* rates = nullptr;
    std::size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (std::size_t i = 0; i < rateCount; ++i)
        mpg123_format(h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    if (mpg123_open_feed(h) != MPG123_OK)
        return Fail(error, std::string("MP3 decoder: ") + mpg123_strerror(h));

    constexpr std::size_t feedChunk = 64 * 1024;
    std::size_t fed = 0;
    std::vector<float> samples;
    std::vector<unsigned char> out(64 * 1024);
    long rate = 0;
    int channels = 0;
    bool haveFormat = false;
    std::string streamError;

    for (;;) {
        std::size_t done = 0;
        const int rc = mpg123_read(h, out.data(), out.size(), &done);
        if (done > 0 && haveFormat) {
            const std::size_t count = done / sizeof(float);
            const std::size_t at = samples.size();
            samples.resize(at + count);
            std::memcpy(samples.data() + at, out.data(), count * sizeof(float));
        }
        if (rc == MPG123_OK) continue;
        if (rc == MPG123_NEW_FORMAT) {
            long newRate = 0;
            int newChannels = 0;
            int encoding = 0;
            mpg123_getformat(h, &newRate, &newChannels, &encoding);
            if (haveFormat && (newRate != rate || newChannels != channels)) {
                // One clip has one shape; keep what came before the change.
                streamError = "MP3 stream changes its format";
                break;
            }
            rate = newRate;
            channels = newChannels;
            haveFormat = true;
            continue;
        }
        if (rc == MPG123_NEED_MORE) {
            if (fed >= bytes.size()) break;  // all input decoded
            const std::size_t n = std::min(feedChunk, bytes.size() - fed);
            if (mpg123_feed(h, bytes.data() + fed, n) != MPG123_OK) {
                streamError = std::string("MP3 decoder: ") + mpg123_strerror(h);
                break;
            }
            fed += n;
            continue;
        }
        if (rc == MPG123_DONE) break;
        streamError = std::string("MP3 decoder: ") + mpg123_strerror(h);
        break;
    }

    // Junk input never fails in the library: it only asks for more. No format and no samples
    // once everything was fed is our failure.
    if (!haveFormat || channels < 1 || rate < 1 || samples.empty()) {
        return Fail(error, streamError.empty() ? "not MPEG audio" : streamError);
    }
    const int frames = static_cast<int>(samples.size() / static_cast<std::size_t>(channels));
    auto clip = AudioClip::Create(std::move(name), frames, channels, static_cast<int>(rate));
    if (!clip) return Fail(error, "MP3 audio too long");
    clip->SetData(samples, 0);
    return clip;
}

}  // namespace quillora
