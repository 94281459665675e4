/*
 * Turns 16-bit mono samples into a complete MP3 held in memory, using one LAME handle that lives
 * for a single call. The order of the steps matters: the settings are fixed by lame_init_params
 * before any samples go in, the flush comes after the last chunk, and the info frame is fetched
 * after the flush. A failure at any step returns nullopt, so a partly built file never reaches the
 * caller.
 */
#include "services/mp3_encoder.hpp"

#include <lame/lame.h>

#include <algorithm>
#include <memory>

namespace quillora::services {
namespace {

struct LameCloser {
    void operator()(lame_global_flags* flags) const { lame_close(flags); }
};

}  // namespace

std::optional<std::vector<std::uint8_t>> EncodeMp3(std::span<const std::int16_t> samples, int sampleRate,
                                                   std::string* error) {
    // Sets the text when the caller passed an error pointer; the lame handle is closed by its
    // unique_ptr on these early returns too.
    const auto fail = [&](const char* what) -> std::optional<std::vector<std::uint8_t>> {
        if (error) *error = what;
        return std::nullopt;
    };
    std::unique_ptr<lame_global_flags, LameCloser> lame(lame_init());
    if (!lame) return fail("lame_init failed");
    lame_set_num_channels(lame.get(), 1);
    lame_set_mode(lame.get(), MONO);
    lame_set_in_samplerate(lame.get(), sampleRate);
    lame_set_out_samplerate(lame.get(), sampleRate);
    // 40 kbit/s is plenty for 16 kHz speech and keeps a lesson's audio small.
    lame_set_brate(lame.get(), 40);
    lame_set_quality(lame.get(), 3);
    lame_set_bWriteVbrTag(lame.get(), 1);
    if (lame_init_params(lame.get()) < 0) return fail("lame_init_params failed");

    std::vector<std::uint8_t> out;
    constexpr std::size_t kChunk = 8192;
    // Room for LAME's worst case for one chunk: 8192 * 5 / 4 + 7200 = 17440 bytes.
    std::vector<unsigned char> buffer(kChunk * 5 / 4 + 7200);
    std::vector<short> pcm(kChunk);
    // 20000 samples go in as 8192, 8192 and 3616; with no samples the loop is skipped and just the
    // flush runs.
    for (std::size_t pos = 0; pos < samples.size(); pos += kChunk) {
        const std::size_t count = std::min(kChunk, samples.size() - pos);
        std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(pos), count, pcm.begin());
        const int written = lame_encode_buffer(lame.get(), pcm.data(), pcm.data(), static_cast<int>(count),
                                               buffer.data(), static_cast<int>(buffer.size()));
        // Zero is a normal answer here: LAME holds samples back until it can fill a frame.
        if (written < 0) return fail("lame_encode_buffer failed");
        out.insert(out.end(), buffer.begin(), buffer.begin() + written);
    }
    const int flushed = lame_encode_flush(lame.get(), buffer.data(), static_cast<int>(buffer.size()));
    if (flushed < 0) return fail("lame_encode_flush failed");
    out.insert(out.end(), buffer.begin(), buffer.begin() + flushed);

    // The first frame written was a placeholder for the info frame, which is only known now.
    const std::size_t tagSize = lame_get_lametag_frame(lame.get(), buffer.data(), buffer.size());
    // The info frame overwrites its placeholder in place, so the length of out stays the same.
    if (tagSize > 0 && tagSize <= out.size()) {
        std::copy_n(buffer.begin(), tagSize, out.begin());
    }
    return out;
}

}  // namespace quillora::services
