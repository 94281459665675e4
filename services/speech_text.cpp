/*
 * Reduces UTF-8 text to printable ASCII for the synthesiser. SpeechText decodes one code point at
 * a time, passes ASCII through with control characters blanked, and sends the rest to Fold, which
 * looks up a replacement of one to three characters.
 */
#include "services/speech_text.hpp"

#include <utility>

#include "platform/text/utf8.hpp"

namespace quillora::services {
namespace {

// Searches the table in order and returns a view of a string literal, so the result stays valid
// after the call. Dashes become a comma and a blank, which keeps the words apart: "yes—no" gives
// "yes, no".
std::string_view Fold(char32_t c) {
    // Latin-1 letters and the punctuation that lesson texts actually use.
    static constexpr std::pair<char32_t, std::string_view> kTable[] = {
        {U'\u00C0', "A"},  {U'\u00C1', "A"},  {U'\u00C2', "A"},  {U'\u00C3', "A"},  {U'\u00C4', "A"},
        {U'\u00C5', "A"},  {U'\u00C6', "AE"}, {U'\u00C7', "C"},  {U'\u00C8', "E"},  {U'\u00C9', "E"},
        {U'\u00CA', "E"},  {U'\u00CB', "E"},  {U'\u00CC', "I"},  {U'\u00CD', "I"},  {U'\u00CE', "I"},
        {U'\u00CF', "I"},  {U'\u00D1', "N"},  {U'\u00D2', "O"},  {U'\u00D3', "O"},  {U'\u00D4', "O"},
        {U'\u00D5', "O"},  {U'\u00D6', "O"},  {U'\u00D8', "O"},  {U'\u00D9', "U"},  {U'\u00DA', "U"},
        {U'\u00DB', "U"},  {U'\u00DC', "U"},  {U'\u00DD', "Y"},  {U'\u00DF', "ss"}, {U'\u00E0', "a"},
        {U'\u00E1', "a"},  {U'\u00E2', "a"},  {U'\u00E3', "a"},  {U'\u00E4', "a"},  {U'\u00E5', "a"},
        {U'\u00E6', "ae"}, {U'\u00E7', "c"},  {U'\u00E8', "e"},  {U'\u00E9', "e"},  {U'\u00EA', "e"},
        {U'\u00EB', "e"},  {U'\u00EC', "i"},  {U'\u00ED', "i"},  {U'\u00EE', "i"},  {U'\u00EF', "i"},
        {U'\u00F1', "n"},  {U'\u00F2', "o"},  {U'\u00F3', "o"},  {U'\u00F4', "o"},  {U'\u00F5', "o"},
        {U'\u00F6', "o"},  {U'\u00F8', "o"},  {U'\u00F9', "u"},  {U'\u00FA', "u"},  {U'\u00FB', "u"},
        {U'\u00FC', "u"},  {U'\u00FD', "y"},  {U'\u00FF', "y"},  {U'\u0152', "OE"}, {U'\u0153', "oe"},
        {U'\u00A0', " "},  {U'\u2018', "'"},  {U'\u2019', "'"},  {U'\u201A', "'"},  {U'\u201C', "\""},
        {U'\u201D', "\""}, {U'\u201E', "\""}, {U'\u2013', ", "}, {U'\u2014', ", "}, {U'\u2026', "..."},
        {U'\u00AB', "\""}, {U'\u00BB', "\""},
    };
    for (const auto& [from, to] : kTable) {
        if (from == c) return to;
    }
    // One blank per code point without an entry: two Chinese characters give two blanks, and so do
    // × and ÷.
    return " ";
}

}  // namespace

std::string SpeechText(std::string_view utf8) {
    std::string out;
    // Enough for well-formed input, since no replacement is longer than the UTF-8 bytes it stands
    // for: "Æ" takes two bytes and gives "AE", "…" takes three and gives "...".
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        // The loop relies on this call to move pos past the bytes it decoded.
        const char32_t c = NextCodePoint(utf8, pos);
        if (c < 0x80) {
            // Control characters would reach the synthesiser's tokenizer as noise.
            out.push_back(c < 0x20 || c == 0x7F ? ' ' : static_cast<char>(c));
        } else {
            out += Fold(c);
        }
    }
    return out;
}

}  // namespace quillora::services
