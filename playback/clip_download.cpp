/*
 * Fetches an address over HTTP and decodes the reply into an AudioClip inside one coroutine,
 * ending with either the clip or a text that says why there is none.
 */
#include "playback/clip_download.hpp"

#include "platform/core/engine.hpp"

namespace quillora {

Mp3Limits SentenceClipLimits() {
    // Static, so the limits from each call share one budget; a new one per call would give each
    // clip the whole allowance.
    static const auto budget = std::make_shared<ClipBudget>(SentenceClipBudgetBytes);
    return Mp3Limits{SentenceClipSeconds, budget};
}

Task<ClipDownload> DownloadMp3(Engine& engine, std::string url, HttpHeaders headers,
                               std::chrono::milliseconds deadline, std::size_t maxBytes, std::string name,
                               Mp3Limits limits) {
    HttpResponse reply = co_await engine.Http().Get(std::move(url), std::move(headers), deadline, maxBytes);
    if (reply.Failed()) co_return ClipDownload{nullptr, reply.error};
    Mp3Decoder decoder(std::move(reply.body), std::move(name), std::move(limits));
    // Holds references to `engine` and `decoder`, so both must outlive the wait below.
    Completion decoded{[&engine, &decoder] {
        const FrameClock& clock = engine.Clock();
        return decoder.DecodeSlice(&clock, clock.Frame(), engine.FrameStart());
    }};
    co_await decoded;
    std::shared_ptr<AudioClip> clip = decoder.TakeClip();
    if (!clip) co_return ClipDownload{nullptr, decoder.Error().empty() ? "not MPEG audio" : decoder.Error()};
    co_return ClipDownload{std::move(clip), {}};
}

}  // namespace quillora
