#pragma once

// What the lesson screen shows of the texts a lesson gives per language: the learner reads
// Traditional Chinese, so a translation or a speaker's name is the zh-TW entry, else the first
// one of another language than English.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lesson/lesson_records.hpp"

namespace quillora {

// Language codes as services write them: "zh-TW", "zh_tw", "ZH-TW" are one language, and so
// are "en", "en-US" and "en_GB" for English.
bool IsTraditionalChinese(std::string_view language);
bool IsEnglish(std::string_view language);

// The entry to show: the first zh-TW entry with a value, else the first with a value whose
// language is given and is not English; none when there is no such entry (no list, an empty
// one, blank values, English only). An entry without a language is not taken: nothing says
// what it is.
template <class I18N>
std::optional<std::string> ChineseOf(const std::optional<std::vector<I18N>>& texts);

// How each speaker of a lesson is shown. A speaker is known by its `name` (the key that decides
// whose lines are the learner's in role-play); shown is the first Chinese name any line of that
// speaker gives, else the key itself. Two speakers whose Chinese names are the same are told
// apart by their keys ("老師（Amy）").
class SpeakerNames {
public:
    SpeakerNames() = default;
    static SpeakerNames Of(const std::vector<LessonSentences>& sentences);

    // The key itself for a speaker the lesson gives no Chinese name.
    const std::string& Shown(const std::string& key) const;

private:
    std::unordered_map<std::string, std::string> shown_;
};

// ---- implementation

namespace lesson_texts_detail {
bool IsBlank(std::string_view text);
}  // namespace lesson_texts_detail

template <class I18N>
std::optional<std::string> ChineseOf(const std::optional<std::vector<I18N>>& texts) {
    if (!texts) return std::nullopt;
    const auto usable = [](const I18N& t) { return t.value && !lesson_texts_detail::IsBlank(*t.value); };
    for (const I18N& t : *texts) {
        if (t.language && IsTraditionalChinese(*t.language) && usable(t)) return t.value;
    }
    for (const I18N& t : *texts) {
        if (t.language && !t.language->empty() && !IsEnglish(*t.language) && usable(t)) return t.value;
    }
    return std::nullopt;
}

}  // namespace quillora
