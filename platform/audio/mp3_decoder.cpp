#include "platform/audio/mp3_decoder.hpp"

#include <fcntl.h>
#include <mpg123.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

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

// The encoded bytes a clip keeps: in memory, or in a file without a name mapped read-only.
class EncodedBytes {
public:
    explicit EncodedBytes(std::vector<std::uint8_t> bytes) : owned_(std::move(bytes)), bytes_(owned_) {}
    EncodedBytes(void* mapping, std::size_t size)
        : mapping_(mapping), bytes_(static_cast<const std::uint8_t*>(mapping), size) {}
    ~EncodedBytes() {
        if (mapping_ != nullptr) ::munmap(mapping_, bytes_.size());
    }
    EncodedBytes(const EncodedBytes&) = delete;
    EncodedBytes& operator=(const EncodedBytes&) = delete;

    // The bytes written to a new unnamed file in `directory`, mapped; null when that cannot be.
    static std::shared_ptr<const EncodedBytes> InFile(std::span<const std::uint8_t> bytes, int directory) {
        if (directory < 0 || bytes.empty()) return nullptr;
        const int fd = ::openat(directory, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0) return nullptr;
        std::size_t written = 0;
        while (written < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
            if (n <= 0) break;
            written += static_cast<std::size_t>(n);
        }
        void* mapping = written == bytes.size() ? ::mmap(nullptr, bytes.size(), PROT_READ, MAP_SHARED, fd, 0)
                                                : MAP_FAILED;
        // The mapping keeps the file; with no name it goes when the mapping does.
        ::close(fd);
        if (mapping == MAP_FAILED) return nullptr;
        return std::make_shared<const EncodedBytes>(mapping, bytes.size());
    }

    std::span<const std::uint8_t> Bytes() const { return bytes_; }
    // Bytes held in the app's own memory.
    std::size_t MemoryBytes() const { return owned_.capacity(); }
    // The pages read so far leave this process (they come back from the file when read).
    void Release() const {
        if (mapping_ != nullptr) ::madvise(mapping_, bytes_.size(), MADV_DONTNEED);
    }

private:
    std::vector<std::uint8_t> owned_;
    void* mapping_ = nullptr;
    std::span<const std::uint8_t> bytes_;
};

// The work left to the frame in progress, shared by every decoder (all on the main thread).
struct FrameAllowance {
    const void* clock = nullptr;
    std::int64_t frame = -1;
    std::chrono::steady_clock::time_point start;
    std::size_t values = 0;

    bool Used() const {
        return values >= Mp3Decoder::FrameMinimumValues &&
               (values >= Mp3Decoder::FrameMaximumValues ||
                std::chrono::steady_clock::now() - start >= Mp3Decoder::FrameTime);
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

// A handle that gives 16-bit samples at the stream's own rate and channel count, gapless (the
// LAME tag's delay and padding are cut, so a clip is as long as what was encoded), reading
// `reader`. Null with the reason in `error`.
mpg123_handle* OpenHandle(MemoryReader& reader, std::string& error) {
    InitOnce();
    int code = MPG123_OK;
    mpg123_handle* handle = mpg123_new(nullptr, &code);
    if (handle == nullptr) {
        error = std::string("MP3 decoder could not start: ") + mpg123_plain_strerror(code);
        return nullptr;
    }
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
    mpg123_format_none(handle);
    const long* rates = nullptr;
    std::size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (std::size_t i = 0; i < rateCount; ++i)
        mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_replace_reader_handle(handle, &MemoryReader::Read, &MemoryReader::Seek, nullptr) !=
            MPG123_OK ||
        mpg123_open_handle(handle, &reader) != MPG123_OK) {
        error = std::string("MP3 decoder: ") + mpg123_strerror(handle);
        mpg123_delete(handle);
        return nullptr;
    }
    return handle;
}

void CloseHandle(mpg123_handle*& handle) {
    if (handle == nullptr) return;
    mpg123_close(handle);
    mpg123_delete(handle);
    handle = nullptr;
}

// The samples of a clip kept as its MP3 bytes: decoded from where it is read, a frame of the
// stream (1152 samples) at a time. Reads that go on from where the last one ended (or a little
// before it: the mixer reads a frame or two ahead) decode on; others seek.
class Mp3ClipDecoder final : public ClipDecoder {
public:
    Mp3ClipDecoder(std::shared_ptr<const EncodedBytes> bytes, int channels)
        : bytes_(std::move(bytes)), channels_(static_cast<std::size_t>(channels)) {
        reader_.bytes = bytes_->Bytes();
    }
    ~Mp3ClipDecoder() override { CloseHandle(handle_); }
    Mp3ClipDecoder(const Mp3ClipDecoder&) = delete;
    Mp3ClipDecoder& operator=(const Mp3ClipDecoder&) = delete;

    std::size_t Read(std::int16_t* out, std::size_t frames, std::size_t offset) override {
        if (handle_ == nullptr) {
            std::string error;
            reader_.at = 0;
            handle_ = OpenHandle(reader_, error);
            if (handle_ == nullptr) return 0;
            windowStart_ = 0;
            window_.clear();
            ended_ = false;
        }
        // Farther ahead than this is a seek; nearer, decoding on is as quick.
        constexpr std::size_t NearAhead = 4 * 1152;
        if (offset < windowStart_ || offset > windowStart_ + WindowFrames() + NearAhead) Seek(offset);
        for (;;) {
            if (offset > windowStart_) {
                const std::size_t drop = std::min(offset - windowStart_, WindowFrames());
                window_.erase(window_.begin(),
                              window_.begin() + static_cast<std::ptrdiff_t>(drop * channels_));
                windowStart_ += drop;
            }
            if (offset <= windowStart_ && (WindowFrames() >= frames || ended_)) break;
            if (!DecodeFrame()) ended_ = true;
        }
        const std::size_t n = offset == windowStart_ ? std::min(frames, WindowFrames()) : 0;
        std::copy_n(window_.begin(), n * channels_, out);
        return n;
    }

    void Rest() override {
        CloseHandle(handle_);
        bytes_->Release();
        window_.clear();
        window_.shrink_to_fit();
        windowStart_ = 0;
        ended_ = false;
    }

    std::unique_ptr<ClipDecoder> Clone() const override {
        return std::make_unique<Mp3ClipDecoder>(bytes_, static_cast<int>(channels_));
    }

    std::size_t StorageBytes() const override {
        // The decoder's own state is about this much while open (tables and buffers of the library).
        constexpr std::size_t HandleBytes = 64 * 1024;
        // Bytes in a file count too: they are what the clip's budget share stands for.
        return std::max(bytes_->MemoryBytes(), bytes_->Bytes().size()) +
               window_.capacity() * sizeof(std::int16_t) + (handle_ != nullptr ? HandleBytes : 0);
    }

private:
    std::size_t WindowFrames() const { return window_.size() / channels_; }

    void Seek(std::size_t offset) {
        window_.clear();
        const off_t at = mpg123_seek(handle_, static_cast<off_t>(offset), SEEK_SET);
        ended_ = at < 0;
        windowStart_ = at < 0 ? offset : static_cast<std::size_t>(at);
    }

    // Appends the next frame's samples; false at the end or on an error.
    bool DecodeFrame() {
        for (;;) {
            off_t number = 0;
            unsigned char* audio = nullptr;
            std::size_t bytes = 0;
            const int rc = mpg123_decode_frame(handle_, &number, &audio, &bytes);
            if (rc == MPG123_NEW_FORMAT) continue;
            if (rc != MPG123_OK) return false;
            const auto* samples = reinterpret_cast<const std::int16_t*>(audio);
            window_.insert(window_.end(), samples, samples + bytes / sizeof(std::int16_t));
            return true;
        }
    }

    std::shared_ptr<const EncodedBytes> bytes_;
    std::size_t channels_;
    MemoryReader reader_;
    mpg123_handle* handle_ = nullptr;
    std::vector<std::int16_t> window_;
    std::size_t windowStart_ = 0;  // the frame window_ begins with
    bool ended_ = false;
};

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

    // Values decoded so far (counted, not kept: the clip keeps the encoded bytes), and the
    // budget share that covers those bytes.
    std::size_t used = 0;
    std::shared_ptr<void> share;
    bool complete = false;  // read to its end

    ~Stream() { CloseHandle(handle); }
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
        s.handle = OpenHandle(s.reader, error_);
        if (s.handle == nullptr) {
            Finish();
            return true;
        }
        // The clip keeps the encoded bytes; those are what it takes of the budget.
        if (s.limits.budget) {
            s.share = s.limits.budget->Take(s.reader.bytes.size());
            if (!s.share) {
                error_ = "audio memory budget used up";
                refused_ = true;
                Finish();
                return true;
            }
        }
    }

    while (!done_) {
        // The stream is walked frame by frame without decoding the audio: the clip keeps the
        // bytes and plays them through the decoder later, so here only its frames are read and
        // counted (a tenth of the work of decoding them).
        const int rc = mpg123_framebyframe_next(s.handle);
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
            if (!s.haveFormat) {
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
                    error_ = "audio of " +
                             SecondsText(static_cast<double>(told) / static_cast<double>(rate)) +
                             " s is longer than the " + SecondsText(s.limits.maxSeconds) + " s allowed";
                    refused_ = true;
                    break;
                }
            }
            // The frame that told the format is read too: it is counted below.
        } else if (rc == MPG123_DONE) {
            s.complete = true;
            break;
        } else if (rc != MPG123_OK) {
            error_ = std::string("MP3 decoder: ") + mpg123_strerror(s.handle);
            break;
        }
        const int samplesPerFrame = mpg123_spf(s.handle);
        if (samplesPerFrame > 0 && s.haveFormat) {
            const std::size_t frameValues = static_cast<std::size_t>(s.channels);
            const std::size_t count = static_cast<std::size_t>(samplesPerFrame) * frameValues;
            if ((s.used + count) / frameValues > s.maxFrames) {
                error_ = "audio is longer than the " + SecondsText(s.limits.maxSeconds) + " s allowed";
                refused_ = true;
                break;
            }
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
    if (s.handle != nullptr && s.channels > 0 && s.complete) {
        // Decoding gaplessly cuts the encoder's delay and padding (its tag tells both, and then
        // the library knows the exact length once every frame has been read).
        long delay = -1;
        double unused = 0;
        mpg123_getstate(s.handle, MPG123_ENC_DELAY, &delay, &unused);
        const off_t length = mpg123_length(s.handle);
        if (delay >= 0 && length > 0)
            s.used =
                std::min(s.used, static_cast<std::size_t>(length) * static_cast<std::size_t>(s.channels));
    }
    if (s.channels > 0) decoded_ = s.used / static_cast<std::size_t>(s.channels);
    CloseHandle(s.handle);
    // Refused audio is never kept; a stream that only failed part way keeps what it decoded
    // (half a file still plays the half that arrived). No format and no samples once all the
    // input was read is a failure: junk never fails in the library, it only finds no frame.
    if (!refused_ && s.haveFormat && s.channels >= 1 && s.rate >= 1 && s.used > 0) {
        const std::size_t frames = s.used / static_cast<std::size_t>(s.channels);
        if (frames <= static_cast<std::size_t>(std::numeric_limits<int>::max())) {
            // The clip keeps the bytes as they came (a reply's body is moved, not copied).
            std::shared_ptr<const EncodedBytes> bytes =
                EncodedBytes::InFile(s.reader.bytes, s.limits.spillDirectory);
            if (!bytes)
                bytes = s.owned.empty() ? std::make_shared<const EncodedBytes>(std::vector<std::uint8_t>(
                                              s.reader.bytes.begin(), s.reader.bytes.end()))
                                        : std::make_shared<const EncodedBytes>(std::move(s.owned));
            clip_ = AudioClip::FromEncoded(
                std::move(s.name), std::make_unique<Mp3ClipDecoder>(std::move(bytes), s.channels),
                static_cast<int>(frames), s.channels, static_cast<int>(s.rate), std::move(s.share));
        }
        if (!clip_ && error_.empty()) error_ = "MP3 audio too long";
        if (clip_) error_.clear();
    } else if (error_.empty()) {
        error_ = "not MPEG audio";
    }
    // The input goes now unless the clip keeps it.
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
