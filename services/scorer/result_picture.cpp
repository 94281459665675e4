/*
 * Draws a scored sentence as a PNG with SDL surfaces and fonts, without a window. Create starts
 * SDL_ttf and opens one font in three sizes, which Fonts owns and closes. Save works in two passes
 * under a lock: it first places each piece of the sentence on a line, which settles the picture's
 * height, then makes the canvas and draws the total, the pieces and their scores. Scores are
 * rounded for display before they are coloured, so that number and colour agree.
 */
#include "services/scorer/result_picture.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "services/scorer/sentence_words.hpp"

namespace quillora::scorer {
namespace {

constexpr int Width = 960;
constexpr int Margin = 40;
constexpr int WordGap = 18;
constexpr int LineGap = 14;
constexpr int MaxLines = 40;  // a sentence longer than this is cut off with an ellipsis
constexpr Rgb Background = {255, 255, 255};
constexpr Rgb Grey = {140, 140, 140};
constexpr Rgb Ink = {40, 40, 40};

struct FontCloser {
    void operator()(TTF_Font* font) const { TTF_CloseFont(font); }
};
using FontHandle = std::unique_ptr<TTF_Font, FontCloser>;

struct SurfaceFreer {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SurfaceHandle = std::unique_ptr<SDL_Surface, SurfaceFreer>;

// Gives null when SDL_ttf cannot render the text; the blit helper in Save skips such a piece.
SurfaceHandle RenderText(TTF_Font* font, const std::string& text, Rgb colour) {
    return SurfaceHandle(
        TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{colour.r, colour.g, colour.b, 255}));
}

int TextWidth(TTF_Font* font, const std::string& text) {
    int width = 0;
    int height = 0;
    TTF_SizeUTF8(font, text.c_str(), &width, &height);
    return width;
}

// The CJK face draws curly quotes full width ("can’ t"); plain ones read better in a sentence.
std::string ForDisplay(std::string text) {
    struct Swap {
        std::string_view from;
        std::string_view to;
    };
    static constexpr Swap Swaps[] = {{"\u2018", "'"}, {"\u2019", "'"}, {"\u201c", "\""}, {"\u201d", "\""}};
    for (const Swap& swap : Swaps) {
        // Searching on from the same place cannot loop for ever, as no replacement contains a
        // curly quote.
        for (std::size_t at = text.find(swap.from); at != std::string::npos; at = text.find(swap.from, at))
            text.replace(at, swap.from.size(), swap.to);
    }
    return text;
}

std::string TotalText(float score) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", double(ShownTotal(score)));
    return text;
}

}  // namespace

struct ResultPicture::Fonts {
    FontHandle total;
    FontHandle word;
    FontHandle small;

    // Fonts must be closed before TTF_Quit, but members are destroyed only after this body has
    // run, hence the explicit resets.
    ~Fonts() {
        total.reset();
        word.reset();
        small.reset();
        TTF_Quit();
    }
};

int ShownWordScore(float score) { return int(std::lround(std::clamp(double(score), 0.0, 100.0))); }

// Rounds to one decimal: 79.96 becomes 80.0 and so lands in the green band.
float ShownTotal(float score) {
    return float(std::round(std::clamp(double(score), 0.0, 100.0) * 10.0) / 10.0);
}

Rgb ScoreColour(float score) {
    if (score >= 80.0f) return {46, 160, 67};
    if (score >= 70.0f) return {139, 170, 20};
    if (score >= 60.0f) return {230, 145, 0};
    return {211, 47, 47};
}

std::unique_ptr<ResultPicture> ResultPicture::Create(const std::filesystem::path& font, int face,
                                                     std::string* error) {
    if (TTF_Init() != 0) {
        if (error) *error = std::string("cannot start SDL_ttf: ") + TTF_GetError();
        return nullptr;
    }
    // From here on Fonts answers for the TTF_Init above: an early return destroys it, which closes
    // any opened font and calls TTF_Quit.
    auto fonts = std::make_unique<Fonts>();
    const std::string path = font.string();
    fonts->total.reset(TTF_OpenFontIndex(path.c_str(), 44, face));
    fonts->word.reset(TTF_OpenFontIndex(path.c_str(), 34, face));
    fonts->small.reset(TTF_OpenFontIndex(path.c_str(), 20, face));
    if (!fonts->total || !fonts->word || !fonts->small) {
        if (error) *error = "cannot open the font " + path + ": " + TTF_GetError();
        return nullptr;
    }
    return std::make_unique<ResultPicture>(std::move(fonts));
}

ResultPicture::ResultPicture(std::unique_ptr<Fonts> fonts) : fonts_(std::move(fonts)) {}

ResultPicture::~ResultPicture() = default;

bool ResultPicture::Save(std::string_view sentence, const ScoreResult& result,
                         const std::filesystem::path& path) const {
    // Taken before the layout because measuring text uses the shared fonts too.
    const std::lock_guard lock(drawing_);
    TTF_Font* totalFont = fonts_->total.get();
    TTF_Font* wordFont = fonts_->word.get();
    TTF_Font* smallFont = fonts_->small.get();

    struct Placed {
        std::string text;
        Rgb colour;
        std::string score;  // empty for punctuation
        int x, line;
    };
    std::vector<Placed> placed;
    int x = Margin;
    int line = 0;
    std::size_t wordIndex = 0;
    for (const std::string& piece : SplitAtWhiteSpace(sentence)) {
        Placed item{ForDisplay(piece), Grey, {}, 0, 0};
        if (IsWord(piece)) {
            // wordIndex counts words only, so punctuation does not shift the scores. A word
            // without a score is shown as 0, in red.
            const float score = wordIndex < result.wordScores.size() ? result.wordScores[wordIndex] : 0.0f;
            ++wordIndex;
            // Coloured by the number it shows: 59.7 is drawn "60", so it is not red.
            const int shown = ShownWordScore(score);
            item.colour = ScoreColour(float(shown));
            item.score = std::to_string(shown);
        }
        // The column fits the wider of the word and the score beneath it.
        const int width = std::max(TextWidth(wordFont, item.text), TextWidth(smallFont, item.score));
        // A piece wraps when its right edge would pass 960 - 40 = 920. The first on a line never
        // does, so one wider than the line is placed anyway instead of leaving an empty line.
        if (x > Margin && x + width > Width - Margin) {
            x = Margin;
            ++line;
        }
        // `placed` cannot be empty here: the line number only grows after a piece has been put on
        // the line before.
        if (line >= MaxLines) {
            placed.back().text += "\u2026";
            break;
        }
        item.x = x;
        item.line = line;
        x += width + WordGap;
        placed.push_back(std::move(item));
    }

    const int totalHeight = TTF_FontHeight(totalFont);
    const int lineHeight = TTF_FontHeight(wordFont) + TTF_FontHeight(smallFont) + LineGap;
    // A sentence with no pieces leaves just the total.
    const int lines = placed.empty() ? 0 : placed.back().line + 1;
    const int height = Margin + totalHeight + LineGap * 2 + lines * lineHeight + Margin;

    SurfaceHandle canvas(SDL_CreateRGBSurfaceWithFormat(0, Width, height, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!canvas) return false;
    SDL_FillRect(canvas.get(), nullptr, SDL_MapRGB(canvas->format, Background.r, Background.g, Background.b));

    // Takes the surface by value, so it is freed as soon as it has been copied to the canvas.
    auto blit = [&](SurfaceHandle text, int left, int top) {
        if (!text) return;
        SDL_Rect where{left, top, text->w, text->h};
        SDL_BlitSurface(text.get(), nullptr, canvas.get(), &where);
    };
    const std::string label = "Score ";
    blit(RenderText(totalFont, label, Ink), Margin, Margin);
    // Drawn apart from the label to have its own colour, starting where the label's measured width
    // ends.
    blit(RenderText(totalFont, TotalText(result.score), ScoreColour(ShownTotal(result.score))),
         Margin + TextWidth(totalFont, label), Margin);

    const int top = Margin + totalHeight + LineGap * 2;
    for (const Placed& item : placed) {
        const int y = top + item.line * lineHeight;
        blit(RenderText(wordFont, item.text, item.colour), item.x, y);
        if (!item.score.empty())
            blit(RenderText(smallFont, item.score, item.colour), item.x, y + TTF_FontHeight(wordFont));
    }
    return IMG_SavePNG(canvas.get(), path.string().c_str()) == 0;
}

}  // namespace quillora::scorer
