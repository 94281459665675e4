#include "platform/audio/mp3_decoder.hpp"

#include <mpg123.h>
#include <sys/types.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

namespace quillora {

namespace {

void InitOnce() {
    static std::once_flag once;
    // Needed by older library versions, harmless on newer ones.
    std::call_once(once, [] { mpg123_init(); });
}

// The decoder reads the bytes in place through these: no copy of the input is made.
struct MemoryReader {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;

    static mpg123_ssize_t Read(void* self, void* out, std::size_t count) {
        auto& r = *static_cast<MemoryReader*>(self);
        const std::size_t n = std::min(count, r.bytes.size() - r.at);
        if (n > 0) std::memcpy(out, r.bytes.data() + r.at, n);
        r.at += n;
        return static_cast<mpg123_ssize_t>(n);
    }

    static off_t Seek(void* self, off_t offset, int whence) {
        auto& r = *static_cast<MemoryReader*>(self);
        const auto size = static_cast<off_t>(r.bytes.size());
        const off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<off_t>(r.at) : size;
        if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return -1;
        const off_t to = base + offset;
        if (to < 0 || to > size) return -1;
        r.at = static_cast<std::size_t>(to);
        return to;
    }
};

// The work left to the frame in progress, shared by every decoder (all on the main thread).
struct FrameAllowance {
    const void* clock = nullptr;
    std::int64_t frame = -1;
    std::chrono::steady_clock::time_point start;
    std::size_t values = 0;

    bool Used() const {
        return values >= Mp3Decoder::FrameMinimumValues &&
               std::chrono::steady_clock::now() - start >= Mp3Decoder::FrameTime;
    }
};

FrameAllowance& AllowanceOf(const void* clock, std::int64_t frame,
                            std::chrono::steady_clock::time_point start) {
    static FrameAllowance allowance;
    if (allowance.clock != clock || allowance.frame != frame) allowance = FrameAllowance{clock, frame, start};
    return allowance;
}

std::size_t& PendingCount() {
    static std::size_t pending = 0;
    return pending;
}

// An MP3 frame holds at least 8 output samples per byte of input (MPEG 2.5 layer III at
// 8 kbit/s: 576 samples in 72 bytes), so a stream cannot honestly produce more than this per
// channel; a header claiming more is not believed when memory is set aside.
std::size_t MostFramesFrom(std::size_t inputBytes) { return inputBytes * 8 + 1152; }

std::string SecondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", seconds);
    return text;
}

}  // namespace

struct Mp3Decoder::Stream {
    std::vector<std::uint8_t> owned;
    MemoryReader reader;
    std::string name;
    Mp3Limits limits;
    mpg123_handle* handle = nullptr;
    bool opened = false;
    long rate = 0;
    int channels = 0;
    bool haveFormat = false;
    std::size_t maxFrames = std::numeric_limits<std::size_t>::max();  // per channel, from the limit

    // Decoded values, and the budget shares that cover them.
    std::unique_ptr<std::int16_t[]> values;
    std::size_t capacity = 0;  // values
    std::size_t used = 0;      // values
    std::vector<std::shared_ptr<void>> shares;

    ~Stream() {
        if (handle != nullptr) {
            mpg123_close(handle);
            mpg123_delete(handle);
        }
    }
};

Mp3Decoder::Mp3Decoder(std::vector<std::uint8_t> bytes, std::string name, Mp3Limits limits)
    : stream_(std::make_unique<Stream>()) {
    stream_->owned = std::move(bytes);
    stream_->reader.bytes = stream_->owned;
    stream_->name = std::move(name);
    stream_->limits = std::move(limits);
    ++PendingCount();
}

Mp3Decoder::Mp3Decoder(std::span<const std::uint8_t> bytes, std::string name, Mp3Limits limits)
    : stream_(std::make_unique<Stream>()) {
    stream_->reader.bytes = bytes;
    stream_->name = std::move(name);
    stream_->limits = std::move(limits);
    ++PendingCount();
}

Mp3Decoder::~Mp3Decoder() {
    if (!done_) --PendingCount();
}

std::size_t Mp3Decoder::Pending() { return PendingCount(); }

std::size_t Mp3Decoder::DecodedFrames() const {
    if (done_) return decoded_;
    if (stream_->channels < 1) return 0;
    return stream_->used / static_cast<std::size_t>(stream_->channels);
}

namespace {

// Sets room for `values` values aside, growing the buffer and the budget share; false when
// the budget has no more.
bool Reserve(std::unique_ptr<std::int16_t[]>& buffer, std::size_t& capacity, std::size_t used,
             std::size_t values, const std::shared_ptr<ClipBudget>& budget,
             std::vector<std::shared_ptr<void>>& shares) {
    if (values <= capacity) return true;
    if (budget) {
        auto share = budget->Take((values - capacity) * sizeof(std::int16_t));
        if (!share) return false;
        shares.push_back(std::move(share));
    }
    auto grown = std::make_unique_for_overwrite<std::int16_t[]>(values);
    if (used > 0) std::memcpy(grown.get(), buffer.get(), used * sizeof(std::int16_t));
    buffer = std::move(grown);
    capacity = values;
    return true;
}

}  // namespace

bool Mp3Decoder::DecodeSlice(const void* clock, std::int64_t frame,
                             std::chrono::steady_clock::time_point frameStart) {
    if (done_) return true;
    FrameAllowance& allowance = AllowanceOf(clock, frame, frameStart);
    if (allowance.Used()) return false;
    return Decode(&allowance);
}

void Mp3Decoder::DecodeAll() {
    if (!done_) Decode(nullptr);
}

bool Mp3Decoder::Decode(void* frameAllowance) {
    auto* allowance = static_cast<FrameAllowance*>(frameAllowance);
    Stream& s = *stream_;

    if (!s.opened) {
        s.opened = true;
        InitOnce();
        int code = MPG123_OK;
        s.handle = mpg123_new(nullptr, &code);
        if (s.handle == nullptr) {
            error_ = std::string("MP3 decoder could not start: ") + mpg123_plain_strerror(code);
            Finish();
            return true;
        }
        // 16-bit output at the stream's own rate and channel count; gapless, so the LAME tag's
        // delay and padding are cut and a clip is as long as what was encoded.
        mpg123_param(s.handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
        mpg123_format_none(s.handle);
        const long* rates = nullptr;
        std::size_t rateCount = 0;
        mpg123_rates(&rates, &rateCount);
        for (std::size_t i = 0; i < rateCount; ++i)
            mpg123_format(s.handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
        if (mpg123_replace_reader_handle(s.handle, &MemoryReader::Read, &MemoryReader::Seek, nullptr) !=
                MPG123_OK ||
            mpg123_open_handle(s.handle, &s.reader) != MPG123_OK) {
            error_ = std::string("MP3 decoder: ") + mpg123_strerror(s.handle);
            Finish();
            return true;
        }
    }

    while (!done_) {
        off_t number = 0;
        unsigned char* audio = nullptr;
        std::size_t bytes = 0;
        const int rc = mpg123_decode_frame(s.handle, &number, &audio, &bytes);
        if (rc == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0;
            int encoding = 0;
            mpg123_getformat(s.handle, &rate, &channels, &encoding);
            if (s.haveFormat && (rate != s.rate || channels != s.channels)) {
                // One clip has one shape; keep what came before the change.
                error_ = "MP3 stream changes its format";
                break;
            }
            if (s.haveFormat) continue;
            s.haveFormat = true;
            s.rate = rate;
            s.channels = channels;
            if (rate < 1 || channels < 1) {
                error_ = "not MPEG audio";
                break;
            }
            if (s.limits.maxSeconds > 0)
                s.maxFrames =
                    static_cast<std::size_t>(std::floor(s.limits.maxSeconds * static_cast<double>(rate)));
            // The length the header tells (exact with the encoder's tag, an estimate without).
            const off_t told = mpg123_length(s.handle);
            if (told > 0 && static_cast<std::size_t>(told) > s.maxFrames) {
                error_ = "audio of " + SecondsText(static_cast<double>(told) / static_cast<double>(rate)) +
                         " s is longer than the " + SecondsText(s.limits.maxSeconds) + " s allowed";
                refused_ = true;
                break;
            }
            // Room for what the header tells, but never more than the input could hold.
            std::size_t frames = told > 0 ? static_cast<std::size_t>(told) : static_cast<std::size_t>(rate);
            frames = std::min({frames, MostFramesFrom(s.reader.bytes.size()), s.maxFrames});
            if (!Reserve(s.values, s.capacity, s.used, frames * static_cast<std::size_t>(channels),
                         s.limits.budget, s.shares)) {
                error_ = "audio memory budget used up";
                refused_ = true;
                break;
            }
            continue;
        }
        if (rc == MPG123_DONE) break;
        if (rc != MPG123_OK) {
            error_ = std::string("MP3 decoder: ") + mpg123_strerror(s.handle);
            break;
        }
        if (bytes > 0 && s.haveFormat) {
            const std::size_t count = bytes / sizeof(std::int16_t);
            const std::size_t frameValues = static_cast<std::size_t>(s.channels);
            if ((s.used + count) / frameValues > s.maxFrames) {
                error_ = "audio is longer than the " + SecondsText(s.limits.maxSeconds) + " s allowed";
                refused_ = true;
                break;
            }
            if (s.used + count > s.capacity) {
                const std::size_t wanted =
                    std::min(std::max(s.capacity * 2, s.used + count), s.maxFrames * frameValues);
                if (!Reserve(s.values, s.capacity, s.used, std::max(wanted, s.used + count), s.limits.budget,
                             s.shares)) {
                    error_ = "audio memory budget used up";
                    refused_ = true;
                    break;
                }
            }
            std::memcpy(s.values.get() + s.used, audio, count * sizeof(std::int16_t));
            s.used += count;
            if (allowance != nullptr) allowance->values += count;
        }
        if (allowance != nullptr && allowance->Used()) return false;
    }
    Finish();
    return true;
}

void Mp3Decoder::Finish() {
    Stream& s = *stream_;
    done_ = true;
    --PendingCount();
    if (s.channels > 0) decoded_ = s.used / static_cast<std::size_t>(s.channels);
    if (s.handle != nullptr) {
        mpg123_close(s.handle);
        mpg123_delete(s.handle);
        s.handle = nullptr;
    }
    // Refused audio is never kept; a stream that only failed part way keeps what it decoded
    // (half a file still plays the half that arrived). No format and no samples once all the
    // input was read is a failure: junk never fails in the library, it only finds no frame.
    if (!refused_ && s.haveFormat && s.channels >= 1 && s.rate >= 1 && s.used > 0) {
        const std::size_t frames = s.used / static_cast<std::size_t>(s.channels);
        const std::size_t valueCount = frames * static_cast<std::size_t>(s.channels);
        if (frames <= static_cast<std::size_t>(std::numeric_limits<int>::max())) {
            // Memory set aside for more than arrived (a cut file, a header that counts the
            // encoder's delay and padding, an estimate too high) is given back.
            if (s.capacity > valueCount) {
                auto exact = std::make_unique_for_overwrite<std::int16_t[]>(valueCount);
                std::memcpy(exact.get(), s.values.get(), valueCount * sizeof(std::int16_t));
                s.values = std::move(exact);
                s.capacity = valueCount;
                s.shares.clear();
                if (s.limits.budget)
                    s.shares.push_back(s.limits.budget->Take(valueCount * sizeof(std::int16_t)));
            }
            std::shared_ptr<void> share;
            if (!s.shares.empty())
                share = std::make_shared<std::vector<std::shared_ptr<void>>>(std::move(s.shares));
            clip_ = AudioClip::FromPcm16(std::move(s.name), std::move(s.values), static_cast<int>(frames),
                                         s.channels, static_cast<int>(s.rate), std::move(share));
        }
        if (!clip_ && error_.empty()) error_ = "MP3 audio too long";
        if (clip_) error_.clear();
    } else if (error_.empty()) {
        error_ = "not MPEG audio";
    }
    // The input and the decoded buffer go now; the clip (if any) holds what it needs.
    stream_ = std::make_unique<Stream>();
}

std::shared_ptr<AudioClip> Mp3Decoder::TakeClip() { return std::move(clip_); }

std::shared_ptr<AudioClip> DecodeMp3(std::span<const std::uint8_t> bytes, std::string name,
                                     std::string* error, Mp3Limits limits) {
    Mp3Decoder decoder(bytes, std::move(name), std::move(limits));
    decoder.DecodeAll();
    std::shared_ptr<AudioClip> clip = decoder.TakeClip();
    if (!clip && error != nullptr) *error = decoder.Error();
    return clip;
}

}  // namespace quillora
