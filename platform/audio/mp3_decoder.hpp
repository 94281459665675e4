#pragma once

// MPEG audio (the sentence and lesson recordings) checked and measured by reading its frames
// once (not decoding them), from bytes in memory, into a clip that keeps the MP3 bytes and
// decodes them as it is played (AudioClip::FromEncoded): a lesson's clips take what their files take, not ten
// times that as samples. Bytes that are not MPEG audio are a failed decode, never a crash.
//
// A decoder works either at once (DecodeMp3) or a slice per frame (Mp3Decoder::DecodeSlice):
// every decoder of a frame shares one allowance of decoding work, so replies that arrive
// together never hold up a frame, and those asked first in the frame (rows higher up the list)
// are finished first.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/audio/audio_clip.hpp"

namespace quillora {

// What one decode may produce. A stream whose header tells its length is refused before any of
// it is decoded when that is too long; one that does not tell (or tells too little) is refused
// as soon as its decoded audio passes the limit.
struct Mp3Limits {
    // The longest clip accepted, in seconds; 0 accepts any length.
    double maxSeconds = 0;
    // The budget the clip's bytes are taken from; none: no budget.
    std::shared_ptr<ClipBudget> budget;
    // Where a finished clip keeps its bytes: an open private folder (a descriptor that outlives
    // the decoder) in which they go to a file without a name, mapped and read as the clip
    // plays, so a long lesson's clips are the page cache's to hold rather than the app's.
    // -1 (or a folder that refuses the file): in memory.
    int spillDirectory = -1;
};

class Mp3Decoder {
public:
    // Work of one frame, shared by every decoder: at least FrameMinimumValues values (so a
    // short clip always finishes in the frame it arrived, and every frame moves the work on),
    // then more until the frame as a whole has taken FrameTime or FrameMaximumValues have been
    // read (about 95 s of 44.1 kHz stereo: reading frames is quick, and a frame's work stays
    // bounded in amount as well as in time).
    static constexpr std::chrono::microseconds FrameTime{5000};
    static constexpr std::size_t FrameMinimumValues = std::size_t{64} * 1024;
    static constexpr std::size_t FrameMaximumValues = std::size_t{8} * 1024 * 1024;

    // Owns the bytes (a reply's body, moved in).
    Mp3Decoder(std::vector<std::uint8_t> bytes, std::string name, Mp3Limits limits = {});
    // Reads `bytes`, which must outlive the decoder.
    Mp3Decoder(std::span<const std::uint8_t> bytes, std::string name, Mp3Limits limits = {});
    ~Mp3Decoder();
    Mp3Decoder(const Mp3Decoder&) = delete;
    Mp3Decoder& operator=(const Mp3Decoder&) = delete;

    // Decodes while frame `frame` of `clock` (any pair that tells the engine's frames apart:
    // its clock and frame number), begun at `frameStart`, has decoding work left. True once
    // finished, with a clip or a failure; a finished decoder does nothing more.
    bool DecodeSlice(const void* clock, std::int64_t frame, std::chrono::steady_clock::time_point frameStart);
    // Decodes all that is left now.
    void DecodeAll();

    bool Done() const { return done_; }
    // The clip once Done() (null on failure); the decoder gives it away once.
    std::shared_ptr<AudioClip> TakeClip();
    // Why it failed.
    const std::string& Error() const { return error_; }
    // True when the audio was refused for its length or for the budget (not for its bytes).
    bool Refused() const { return refused_; }
    // Frames (per channel) decoded so far.
    std::size_t DecodedFrames() const;

    // Decoders that exist and are not finished (work still in flight, for "until idle").
    static std::size_t Pending();

private:
    struct Stream;
    // Decodes until done or until the frame allowance (null: none) is used; true once done.
    bool Decode(void* frameAllowance);
    void Finish();
    std::unique_ptr<Stream> stream_;
    bool done_ = false;
    bool refused_ = false;
    std::size_t decoded_ = 0;
    std::string error_;
    std::shared_ptr<AudioClip> clip_;
};

// The whole stream at once. Null on failure, with `error` (if given) saying why.
std::shared_ptr<AudioClip> DecodeMp3(std::span<const std::uint8_t> bytes, std::string name,
                                     std::string* error = nullptr, Mp3Limits limits = {});

}  // namespace quillora
