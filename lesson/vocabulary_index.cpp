/*
 * Finds the lesson's words and phrases in a sentence, inflected forms included. Of splits every
 * entry's name into folded words with Tokens and files the entry under a short key of its first
 * word. Matches splits the sentence the same way, tries the entries under each token's key with
 * SameWord, then resolves overlaps. WordEntry does the same lookup for a single word's entry.
 * Positions stay byte offsets into the text as given.
 */
#include "lesson/vocabulary_index.hpp"

#include <algorithm>

#include "platform/text/utf8.hpp"

namespace quillora {

namespace {

// Letters and digits of the Latin scripts (accents included), and the letters of other scripts
// up to the punctuation block; what is not is a break between words.
bool IsWordChar(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    // 0xD7 and 0xF7 are the multiplication and division signs, which sit among the accented
    // letters. Chinese characters lie above 0x2000, so they break words.
    return c >= 0xC0 && c < 0x2000 && c != 0xD7 && c != 0xF7;
}

bool IsApostrophe(char32_t c) { return c == '\'' || c == 0x2019; }

char32_t Folded(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + ('a' - 'A');
    // Latin-1 capitals lie 0x20 below their small letters: É (0xC9) becomes é (0xE9). Capitals
    // beyond that range stay as they are.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
    return c;
}

bool EndsWith(std::string_view s, std::string_view end) {
    return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// What may lie between two words of one entry in a sentence: blanks or a hyphen, no more.
bool JoinsWords(std::string_view gap) {
    return std::all_of(gap.begin(), gap.end(), [](char c) { return c == ' ' || c == '-'; });
}

}  // namespace

std::vector<VocabularyIndex::Token> VocabularyIndex::Tokens(std::string_view text) {
    std::vector<Token> tokens;
    Token current;
    bool inWord = false;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = at;
        const char32_t c = NextCodePoint(text, at);
        if (IsWordChar(c)) {
            if (!inWord) {
                current = Token{{}, start, start};
                inWord = true;
            }
            AppendUtf8(current.folded, Folded(c));
            current.end = at;
            continue;
        }
        // An apostrophe belongs to the word only when a word character follows: "don't" is one
        // token, while "dogs'" ends at its s. The curly form is folded to the plain one so both
        // spellings compare equal; begin and end still count the original bytes.
        if (inWord && IsApostrophe(c) && at < text.size()) {
            std::size_t peek = at;
            if (IsWordChar(NextCodePoint(text, peek))) {
                current.folded += '\'';
                continue;
            }
        }
        if (inWord) tokens.push_back(std::move(current));
        inWord = false;
    }
    if (inWord) tokens.push_back(std::move(current));
    return tokens;
}

// `t` is the sentence's word and `e` the entry's, and the rule runs one way: the entry "stop"
// accepts "stopping", but the entry "stopping" does not accept "stop".
bool VocabularyIndex::SameWord(std::string_view t, std::string_view e) {
    if (t == e) return true;
    // Short words ("in", "to") are only themselves, but for "go" and "do" taking -es.
    if (e.size() == 2 && e.back() == 'o' && t.size() == 4 && t.substr(0, 2) == e && t.substr(2) == "es")
        return true;
    // Every form accepted below keeps all of e but its last letter. For "try" and "tries" the
    // shared part is "tr" and rest is "ies".
    if (e.size() < 3 || t.size() <= e.size() - 1 || t.substr(0, e.size() - 1) != e.substr(0, e.size() - 1))
        return false;
    const std::string_view rest = t.substr(e.size() - 1);  // from e's last letter on
    const char last = e.back();
    for (std::string_view ending : {"s", "es", "ed", "d", "ing", "'s"}) {
        if (t.size() == e.size() + ending.size() && EndsWith(t, ending) && t.substr(0, e.size()) == e)
            return true;
    }
    // settle -> settling; try -> tries, tried; stop -> stopping, stopped.
    if (last == 'e' && (rest == "ing" || rest == "ed")) return true;
    if (last == 'y' && (rest == "ies" || rest == "ied")) return true;
    const std::string doubled{last, last};
    return rest == doubled + "ing" || rest == doubled + "ed";
}

// Two bytes are enough because whatever SameWord accepts shares at least the entry's first two. A
// looser rule there would need a shorter key here, or its matches would not be looked up.
std::string VocabularyIndex::Key(std::string_view firstWord) { return std::string(firstWord.substr(0, 2)); }

VocabularyIndex VocabularyIndex::Of(const LessonData& data) {
    VocabularyIndex index;
    const auto add = [&index](VocabularyEntry::Kind kind, std::size_t i,
                              const std::optional<std::string>& name) {
        if (!name) return;
        Entry entry{{kind, i}, {}};
        for (Token& t : Tokens(*name)) entry.words.push_back(std::move(t.folded));
        // A name with no word characters has no first word to make a key from.
        if (entry.words.empty()) return;
        // The size is read before the push, so it is the new entry's own index.
        index.byKey_[Key(entry.words.front())].push_back(index.entries_.size());
        index.entries_.push_back(std::move(entry));
    };
    if (data.vocabularies) {
        for (std::size_t i = 0; i < data.vocabularies->size(); ++i)
            add(VocabularyEntry::Kind::Word, i, (*data.vocabularies)[i].name);
    }
    if (data.highlights) {
        for (std::size_t i = 0; i < data.highlights->size(); ++i)
            add(VocabularyEntry::Kind::Phrase, i, (*data.highlights)[i].name);
    }
    return index;
}

std::vector<VocabularyMatch> VocabularyIndex::Matches(std::string_view text) const {
    std::vector<VocabularyMatch> found;
    if (entries_.empty()) return found;
    const std::vector<Token> tokens = Tokens(text);
    for (std::size_t p = 0; p < tokens.size(); ++p) {
        const auto it = byKey_.find(Key(tokens[p].folded));
        if (it == byKey_.end()) continue;
        for (const std::size_t e : it->second) {
            const Entry& entry = entries_[e];
            const std::size_t n = entry.words.size();
            if (p + n > tokens.size()) continue;
            bool same = true;
            for (std::size_t k = 0; k < n && same; ++k) {
                // The gap test keeps "look after" from matching "look, after". The first word has
                // no gap before it, and k == 0 keeps the index from running below p.
                same = SameWord(tokens[p + k].folded, entry.words[k]) &&
                       (k == 0 || JoinsWords(text.substr(tokens[p + k - 1].end,
                                                         tokens[p + k].begin - tokens[p + k - 1].end)));
            }
            if (same) found.push_back({tokens[p].begin, tokens[p + n - 1].end, entry.entry});
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const VocabularyMatch& a, const VocabularyMatch& b) {
        // At the same begin the longer match comes first, so "look after" (0 to 10) is kept and
        // "look" (0 to 4) then falls inside it and is dropped. For equal spans the stable sort
        // keeps entry order, which puts words ahead of phrases.
        return a.begin != b.begin ? a.begin < b.begin : a.end > b.end;
    });
    std::vector<VocabularyMatch> kept;
    for (const VocabularyMatch& m : found) {
        if (kept.empty() || m.begin >= kept.back().end) kept.push_back(m);
    }
    return kept;
}

std::optional<VocabularyEntry> VocabularyIndex::WordEntry(std::string_view word) const {
    const std::vector<Token> tokens = Tokens(word);
    if (tokens.empty()) return std::nullopt;
    const auto it = byKey_.find(Key(tokens.front().folded));
    if (it == byKey_.end()) return std::nullopt;
    for (const std::size_t e : it->second) {
        const Entry& entry = entries_[e];
        // Phrases are passed over, and the token counts must agree, so part of a longer entry does
        // not count. The first fitting entry in list order is the answer.
        if (entry.entry.kind != VocabularyEntry::Kind::Word || entry.words.size() != tokens.size()) continue;
        bool same = true;
        for (std::size_t k = 0; k < tokens.size() && same; ++k)
            same = SameWord(tokens[k].folded, entry.words[k]);
        if (same) return entry.entry;
    }
    return std::nullopt;
}

}  // namespace quillora
