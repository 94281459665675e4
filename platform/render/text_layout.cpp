/*
 * Turns UTF-8 text into lines that fit a pixel width, and a line into one SDL surface. WrapText
 * cuts the text at newlines and, when wrapping, hands each paragraph to WrapParagraph, which fills
 * lines greedily with the pieces between break opportunities and falls back to SplitLongPiece for
 * a piece too wide on its own. Measuring and drawing both go through SplitRuns, so a line is
 * measured with the same faces and runs it is later drawn with. No state is kept between calls.
 */
#include "platform/render/text_layout.hpp"

#include <algorithm>
#include <cstdint>

#include "platform/text/utf8.hpp"

namespace quillora {

namespace {

// begin and end are byte offsets into the decoded text, end exclusive. Neighbours meet without a
// gap, so cutting the text at them loses no byte, broken ones included.
struct CodePoint {
    char32_t value;
    std::size_t begin;
    std::size_t end;
};

// Decodes UTF-8 leniently: a broken byte stands for itself, so text from the network can
// never stop the layout.
std::vector<CodePoint> Decode(std::string_view s) {
    std::vector<CodePoint> out;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t len = Utf8SequenceLength(c);
        // A sequence cut off by the end of the text would be read past its bounds, so its lead
        // byte stands alone.
        if (i + len > s.size()) len = 1;
        // The lead byte gives its low bits and each further byte six more: E4 B8 AD starts as 4,
        // becomes 0x138 and ends as 0x4E2D.
        char32_t v = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (std::size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc >> 6) != 0x2) {
                // With a length of one the walk resumes right behind the lead byte, so the bytes
                // after it are looked at again.
                len = 1;
                v = c;
                break;
            }
            v = (v << 6) | (cc & 0x3F);
        }
        out.push_back({v, i, i + len});
        i += len;
    }
    return out;
}

bool IsSpace(char32_t c) { return c == U' ' || c == U'\t' || c == 0x3000; }

// Characters after which (and before which) a line may break without a space.
bool IsCjk(char32_t c) {
    // The ideographic space 0x3000 lies in the first range, so it is CJK here as well as a blank
    // in IsSpace.
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

bool NeverStartsLine(char32_t c) {
    static constexpr std::u32string_view closing =
        U"，。、；：？！）」』】》〉〕…‥‧﹐﹑﹒﹔﹕﹖﹗,.;:?!)]}’”%";
    return closing.find(c) != std::u32string_view::npos;
}

bool NeverEndsLine(char32_t c) {
    static constexpr std::u32string_view opening = U"（「『【《〈〔([{‘“";
    return opening.find(c) != std::u32string_view::npos;
}

// The prohibitions come first and win over a blank or a CJK neighbour. Refusing a break before a
// blank leaves blanks at the end of the piece before them: "ab cd" may break just before c, and
// "中。文" just before 文.
bool BreakAllowedBefore(char32_t previous, char32_t current) {
    if (NeverStartsLine(current) || NeverEndsLine(previous) || IsSpace(current)) return false;
    if (IsSpace(previous)) return true;
    return IsCjk(previous) || IsCjk(current);
}

std::string TrimEnd(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    // The ideographic space takes three bytes in UTF-8, hence the compare of a whole suffix. The
    // recursion handles different kinds of blanks mixed at the end.
    if (s.size() >= 3 && s.compare(s.size() - 3, 3, "\u3000") == 0) return TrimEnd(s.substr(0, s.size() - 3));
    return s;
}

std::string TrimStart(std::string s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    return s.substr(i);
}

// Breaks one word that is wider than the line between its characters.
void SplitLongPiece(const FaceSet& font, std::string_view piece, float maxWidth,
                    std::vector<std::string>& lines, std::string& line) {
    for (const CodePoint& cp : Decode(piece)) {
        std::string candidate = line + std::string(piece.substr(cp.begin, cp.end - cp.begin));
        // An empty line accepts its first character whatever its width, so even a very small
        // maxWidth gets through the piece.
        if (!line.empty() && static_cast<float>(TextWidth(font, TrimEnd(candidate))) > maxWidth) {
            lines.push_back(TrimEnd(line));
            line = std::string(piece.substr(cp.begin, cp.end - cp.begin));
        } else {
            line = std::move(candidate);
        }
    }
}

void WrapParagraph(const FaceSet& font, std::string_view paragraph, float maxWidth,
                   std::vector<std::string>& lines) {
    const std::vector<CodePoint> cps = Decode(paragraph);
    // Pieces are the stretches between break opportunities; a piece keeps its trailing spaces.
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t i = 1; i < cps.size(); ++i) {
        if (BreakAllowedBefore(cps[i - 1].value, cps[i].value)) {
            pieces.push_back(paragraph.substr(start, cps[i].begin - start));
            start = cps[i].begin;
        }
    }
    if (start < paragraph.size() || pieces.empty()) pieces.push_back(paragraph.substr(start));

    std::string line;
    for (std::string_view piece : pieces) {
        std::string candidate = line + std::string(piece);
        // Trailing blanks are not measured, so they may hang over the edge. With 10 pixels per
        // character and a maxWidth of 50, "ab cd ef" first takes "ab " and "cd " (50 when
        // trimmed); "ef" would make it 80, so "ab cd" is pushed and "ef" starts the next line.
        if (static_cast<float>(TextWidth(font, TrimEnd(candidate))) <= maxWidth) {
            line = std::move(candidate);
            continue;
        }
        if (!TrimEnd(line).empty()) {
            lines.push_back(TrimEnd(line));
            line.clear();
        }
        // Just the first piece of a paragraph can start with blanks, as no break is allowed before
        // one.
        const std::string fresh = TrimStart(std::string(piece));
        if (static_cast<float>(TextWidth(font, TrimEnd(fresh))) <= maxWidth) {
            line = fresh;
        } else {
            // The tail of the word stays in line, not yet pushed, so later pieces can still join
            // it.
            SplitLongPiece(font, fresh, maxWidth, lines, line);
        }
    }
    // Also reached for an empty paragraph, which is how blank lines of the text survive.
    lines.push_back(TrimEnd(line));
}

}  // namespace

std::vector<TextRun> SplitRuns(const FaceSet& faces, std::string_view line) {
    std::vector<TextRun> runs;
    for (const CodePoint& cp : Decode(line)) {
        const std::string_view piece = line.substr(cp.begin, cp.end - cp.begin);
        // The CJK face is the fallback. With a Latin face alone it serves for everything; with
        // neither, the run carries a null font, which measuring and drawing pass over.
        TTF_Font* font = faces.cjk != nullptr ? faces.cjk : faces.latin;
        if (faces.latin != nullptr && !IsCjk(cp.value) && TTF_GlyphIsProvided32(faces.latin, cp.value))
            font = faces.latin;
        // A blank joins the run before it and that run keeps its font, so "Hi 中文 ok" gives "Hi ",
        // "中文 " and "ok".
        if (!runs.empty() && (runs.back().font == font || IsSpace(cp.value))) {
            runs.back().text.append(piece);
        } else {
            runs.push_back({font, std::string(piece)});
        }
    }
    return runs;
}

int TextWidth(const FaceSet& faces, std::string_view line) {
    int total = 0;
    for (const TextRun& run : SplitRuns(faces, line)) {
        int w = 0, h = 0;
        if (run.font != nullptr && TTF_SizeUTF8(run.font, run.text.c_str(), &w, &h) == 0) total += w;
    }
    return total;
}

SDL_Surface* RenderLine(const FaceSet& faces, std::string_view line) {
    const std::vector<TextRun> runs = SplitRuns(faces, line);
    // A single run needs no joining, so its surface goes out as the library made it. On either
    // path the caller gets a raw pointer and owns the surface.
    if (runs.size() == 1 && runs[0].font != nullptr)
        return TTF_RenderUTF8_Blended(runs[0].font, runs[0].text.c_str(), SDL_Color{255, 255, 255, 255});
    struct Drawn {
        sdl::Surface surface;
        int ascent;
    };
    std::vector<Drawn> drawn;
    int width = 0, ascent = 0, descent = 0;
    for (const TextRun& run : runs) {
        if (run.font == nullptr) continue;
        SDL_Surface* s = TTF_RenderUTF8_Blended(run.font, run.text.c_str(), SDL_Color{255, 255, 255, 255});
        if (s == nullptr) continue;
        const int a = TTF_FontAscent(run.font);
        width += s->w;
        ascent = std::max(ascent, a);
        // Heights are split at the baseline. A run of ascent 20 and height 25 beside one of ascent
        // 24 and height 30 gives ascent 24 and descent 6, and the first is drawn at y 4.
        descent = std::max(descent, s->h - a);
        drawn.push_back({sdl::Surface(s), a});
    }
    if (drawn.empty() || width <= 0) return nullptr;
    SDL_Surface* out =
        SDL_CreateRGBSurfaceWithFormat(0, width, ascent + descent, 32, SDL_PIXELFORMAT_ARGB8888);
    if (out == nullptr) return nullptr;
    // The transparent pixels are white as well, so smoothing between neighbours at a glyph's edge
    // mixes in no dark colour.
    SDL_FillRect(out, nullptr, SDL_MapRGBA(out->format, 255, 255, 255, 0));
    int x = 0;
    for (Drawn& d : drawn) {
        // Copies the pixels with their alpha instead of mixing them with the fill.
        SDL_SetSurfaceBlendMode(d.surface.get(), SDL_BLENDMODE_NONE);
        SDL_Rect at{x, ascent - d.ascent, d.surface->w, d.surface->h};
        SDL_BlitSurface(d.surface.get(), nullptr, out, &at);
        x += d.surface->w;
    }
    return out;
}

std::vector<std::string> WrapText(const FaceSet& font, std::string_view text, float maxWidth, bool wrap) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t newline = text.find('\n', start);
        std::string_view paragraph =
            text.substr(start, newline == std::string_view::npos ? std::string_view::npos : newline - start);
        if (!paragraph.empty() && paragraph.back() == '\r') paragraph.remove_suffix(1);
        // Without a usable width or face there is nothing to measure against, so the paragraph
        // stays whole.
        if (!wrap || maxWidth <= 0 || !font) {
            lines.push_back(TrimEnd(std::string(paragraph)));
        } else {
            WrapParagraph(font, paragraph, maxWidth, lines);
        }
        // Tested after the push, so the result has at least one line: an empty text gives one
        // empty line, and "a\n" gives "a" and an empty one.
        if (newline == std::string_view::npos) break;
        start = newline + 1;
    }
    return lines;
}

}  // namespace quillora
