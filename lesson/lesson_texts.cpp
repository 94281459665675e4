/*
 * Compares language codes and works out the name each speaker is shown by. The code checks serve
 * ChineseOf; SpeakerNames::Of gathers its answers into one table per lesson, which Shown then
 * looks up.
 */
#include "lesson/lesson_texts.hpp"

#include <algorithm>
#include <cctype>

namespace quillora {

namespace {

char Folded(char c) {
    if (c == '_') return '-';
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool SameCode(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Folded(x) == Folded(y); });
}

}  // namespace

namespace lesson_texts_detail {
bool IsBlank(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
}
}  // namespace lesson_texts_detail

bool IsTraditionalChinese(std::string_view language) { return SameCode(language, "zh-TW"); }

bool IsEnglish(std::string_view language) {
    // The first test passes only with two characters present, so language[2] exists whenever it is
    // read: "en" and "en_GB" pass, "eng" and an empty code do not.
    return SameCode(language.substr(0, 2), "en") && (language.size() == 2 || Folded(language[2]) == '-');
}

SpeakerNames SpeakerNames::Of(const std::vector<LessonSentences>& sentences) {
    std::unordered_map<std::string, std::string> chinese;
    for (const LessonSentences& s : sentences) {
        if (!s.name || s.name->empty() || chinese.count(*s.name) > 0) continue;
        // A line without a Chinese name leaves its speaker open, so a later line can still give
        // one.
        if (std::optional<std::string> zh = ChineseOf(s.name_i18N)) chinese.emplace(*s.name, std::move(*zh));
    }
    // Counts speakers, not lines: a speaker with ten lines counts once and keeps the plain name.
    std::unordered_map<std::string, int> uses;
    for (const auto& [key, zh] : chinese) ++uses[zh];
    SpeakerNames names;
    for (auto& [key, zh] : chinese) names.shown_.emplace(key, uses[zh] > 1 ? zh + "（" + key + "）" : zh);
    return names;
}

// May hand back `key` itself, so the reference must not outlive the argument.
const std::string& SpeakerNames::Shown(const std::string& key) const {
    const auto it = shown_.find(key);
    return it == shown_.end() ? key : it->second;
}

}  // namespace quillora
