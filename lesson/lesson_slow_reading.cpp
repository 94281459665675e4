#include "lesson/lesson_slow_reading.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "lesson/lesson_records.hpp"
#include "lesson/lesson_sentence_btn.hpp"
#include "platform/audio/audio_clip.hpp"
#include "platform/core/engine.hpp"
#include "platform/http/http.hpp"
#include "playback/clip_download.hpp"

namespace quillora {

// A copy made with its element has no reading of its own.
LessonSlowReading::LessonSlowReading(const LessonSlowReading& other) : ComponentOf(other) {}

void LessonSlowReading::LessonLoaded(const LessonDetail& module) {
    // A reading still on its way is the previous module's.
    CancelTask(std::exchange(load_, 0));
    url_.clear();
    state_ = State::None;
    reading_.reset();
    spans_.clear();
    sentences_ = nullptr;
    if (!module.data || !module.data->sentences) return;
    sentences_ = &*module.data->sentences;
    url_ = module.data->slowAudio.value_or("");
}

void LessonSlowReading::Prepare() {
    if (Offered() && state_ == State::None) load_ = StartTask(Load());
}

Task<> LessonSlowReading::Load() {
    state_ = State::Loading;
    Engine& engine = TheEngine();
    // Public media like the sentences' audio: no access token goes with it.
    Mp3Limits limits = LessonSentenceBtn::ClipLimits();
    limits.maxSeconds = MaxSeconds;
    // (The headers are made first: GCC 12 cannot pass a braced list to a coroutine.)
    HttpHeaders headers = {{"X-HTTP-Method-Override", "GET"}};
    ClipDownload got = co_await DownloadMp3(engine, url_, std::move(headers), RequestDeadlines::LessonMedia,
                                            ReplyCaps::LessonMedia, "slow reading", std::move(limits));
    if (!got.clip) {
        // The rows are stretched instead; the log says why.
        engine.Log().Write("slow reading", "not loaded: " + got.problem);
        state_ = State::Failed;
        load_ = 0;
        co_return;
    }
    reading_ = std::move(got.clip);
    const auto ms = static_cast<std::int64_t>(
        std::llround(static_cast<double>(reading_->Samples()) * 1000.0 / reading_->Frequency()));
    times_ = sentences_ != nullptr ? SentenceTimes::SlowOf(*sentences_, ms) : SentenceTimes{};
    state_ = State::Ready;
    load_ = 0;
}

Task<std::shared_ptr<AudioClip>> LessonSlowReading::SpanOf(int row) {
    // A load that gave way to the next module's reading is started again for that one.
    while (Offered() && state_ != State::Ready) {
        Prepare();
        Completion settled{[this] { return state_ != State::Loading; }};
        co_await settled;
    }
    if (state_ != State::Ready) co_return nullptr;
    if (const auto it = spans_.find(row); it != spans_.end()) co_return it->second;
    std::shared_ptr<AudioClip> span;
    if (const auto code = times_.SpanOfRow(row)) {
        const double rate = reading_->Frequency();
        const int begin = static_cast<int>(std::llround(static_cast<double>(code->begin) * rate / 1000.0));
        const int end =
            std::min(reading_->Samples(),
                     static_cast<int>(std::llround(static_cast<double>(code->end) * rate / 1000.0)));
        span = AudioClip::SpanOf(reading_, begin, end - begin, "sentence" + std::to_string(row) + "-slow");
    }
    spans_[row] = span;
    co_return span;
}

}  // namespace quillora
