#pragma once

// The scoring service's reply and the learning record we post back to the lesson service.
// Member names are the JSON keys exactly; reading and writing go through platform/json.

#include <optional>
#include <string>
#include <vector>

namespace quillora {

// One sound of a word as the scorer heard it: its ARPAbet name (upper case, no stress mark) and
// its score, 0 to 100.
struct SoundScore {
    std::string phone;
    float score = 0;
};

// Where the scorer put one word in the recording, in seconds from its start, and how each of
// its sounds scored. start == end: the word was not heard (nothing of the recording is its own).
struct WordSounds {
    double start = 0;
    double end = 0;
    std::vector<SoundScore> sounds;

    bool Heard() const { return end > start; }
};

// Reply of ERS?stext=...: the scorer's identifier, two addresses, the total and per-word scores.
struct VoiceResult {
    std::optional<std::string> Id;
    std::optional<std::string> AudioUrl;
    std::optional<std::string> ImageUrl;
    float Score = 0;
    std::optional<std::vector<float>> WordScores;
    // The reply's WordDetails, read and checked on their own (ReadScoringReply): one entry per
    // entry of WordScores when the scorer sent them and their count fits, each none where that
    // word's detail does not fit; empty otherwise. Not part of the learning record.
    std::vector<std::optional<WordSounds>> WordDetails;

    template <class V>
    void Visit(V& v) {
        v("Id", Id);
        v("AudioUrl", AudioUrl);
        v("ImageUrl", ImageUrl);
        v("Score", Score);
        v("WordScores", WordScores);
    }
};

// Body of LessonModule/<module>/Sentences/<no>/ERS. The lesson service reads the members in
// this order, with null for no value and a decimal point on whole scores (90.0).
struct VoiceRecord {
    std::optional<std::string> id;
    std::optional<std::string> text;
    float score = 0;
    std::optional<std::vector<float>> wordScores;

    template <class V>
    void Visit(V& v) {
        v("id", id);
        v("text", text);
        v("score", score);
        v("wordScores", wordScores);
    }
};

}  // namespace quillora
