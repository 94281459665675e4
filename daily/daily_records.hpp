#pragma once

// A day file of the daily sentence store (<yyyy>/<MM>/<dd>.json): {"Data": [sentence, ...]}.
// Member names are the JSON keys exactly; reading goes through platform/json.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillora {

struct SpeakSentence {
    std::optional<std::string> Date;  // yyyymmdd, names the folders of the sentence's audio
    std::optional<std::string> TextEn;
    std::optional<std::string> TextCht;
    std::int32_t No = 0;  // last part of the audio file name

    template <class V>
    void Visit(V& v) {
        v("Date", Date);
        v("TextEn", TextEn);
        v("TextCht", TextCht);
        v("No", No);
    }
};

struct AllSentence {
    std::optional<std::vector<SpeakSentence>> Data;

    template <class V>
    void Visit(V& v) {
        v("Data", Data);
    }
};

}  // namespace quillora
