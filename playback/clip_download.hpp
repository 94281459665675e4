#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/audio/mp3_decoder.hpp"
#include "platform/core/task.hpp"
#include "platform/http/http.hpp"

namespace quillora {

class Engine;

// What a sentence's clip may be, wherever it is played (a lesson's row, the daily sentence): a
// sentence is read in seconds, so a clip longer than SentenceClipSeconds is refused before it is
// decoded, and the sentences' clips together hold at most SentenceClipBudgetBytes (about 35
// minutes of 16 kHz speech).
inline constexpr double SentenceClipSeconds = 120;
inline constexpr std::size_t SentenceClipBudgetBytes = std::size_t{64} << 20;
Mp3Limits SentenceClipLimits();

// A sound downloaded and checked as MPEG audio, or why not.
struct ClipDownload {
    std::shared_ptr<AudioClip> clip;
    std::string problem;  // when there is no clip
};

// Downloads `url` and checks it a slice a frame, sharing the frame's decoding work with every
// other decoder (those asked first are finished first), so no clip holds up a frame. The
// reply's bytes go to the clip (kept as MP3) and nothing else is held once it returns.
// `maxBytes` is the reply's cap (ReplyCaps).
Task<ClipDownload> DownloadMp3(Engine& engine, std::string url, HttpHeaders headers,
                               std::chrono::milliseconds deadline, std::size_t maxBytes, std::string name,
                               Mp3Limits limits);

}  // namespace quillora
