#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/task.hpp"
#include "speech/voice_records.hpp"

namespace quillora {

class Engine;

// What came of sending a take to the scorer.
struct TakeScore {
    // None when the take could not be scored: it could not be read or holds no sound (nothing
    // was posted then), the request failed, or the reply is not a score.
    std::optional<VoiceResult> result;
    // Why not, as the log has it.
    std::string failure;

    bool Scored() const { return result.has_value(); }
    // Scored, and not silence (which scores 0 with every word at 0): a reading that earns a band,
    // a row's mark and a learning record.
    bool Heard() const;
};

// Scores the take saved as `fileName` (Kestrow's name, in the cache directory) against
// `sentence`: reads it back, refuses one that cannot be read or has no samples, posts it to the
// scorer and reads the reply. Every practice panel scores through here, so they all agree on
// what a failed scoring is, and each failure is logged once, with its cause ("scored: <sentence>"
// only for a score). Cancelling the
// awaiting task stops the upload. The engine outlives every task; the texts are copies.
Task<TakeScore> ScoreTake(Engine& engine, std::string fileName, std::string sentence);

// The same scoring of a recording already in memory (a WAV file's bytes): the word card's model
// audio is aligned by it, with the same request and the same reading of the reply, each word's
// times checked against the recording's own length.
Task<TakeScore> ScoreRecording(Engine& engine, std::vector<std::uint8_t> wav, std::string sentence);

}  // namespace quillora
