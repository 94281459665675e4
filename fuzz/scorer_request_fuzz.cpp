// The scorer's request as its route reads it: the stext sentence and the WAV body.
// Input: the sentence, a zero byte, then the body.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.hpp"
#include "services/scorer/ers_routes.hpp"
#include "services/scorer/sentence_words.hpp"
#include "services/scorer/wav_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillora::scorer;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string sentence(input.substr(0, split));
    const std::string_view body =
        split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
    const auto problem = ErsRequestProblem(split == std::string_view::npos ? nullptr : &sentence, body, 60.0);
    if (problem) {
        FUZZ_CHECK(!problem->empty());
        return 0;
    }
    // Taken: a sentence with words, and at most a minute of audio.
    const auto words = SentenceWords(sentence);
    FUZZ_CHECK(!words.empty());
    for (const auto& word : words) FUZZ_CHECK(!word.spoken.empty());
    const auto audio = ParseStrictPcm16Wav(body, nullptr);
    FUZZ_CHECK(audio.has_value());
    FUZZ_CHECK(audio->Seconds() <= 60.0);
    return 0;
}
