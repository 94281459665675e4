#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "services/scorer/scorer.hpp"

namespace quillora::scorer {

// Colour band of a score on the picture: green from 80, yellow-green from 70, amber from 60,
// red below (the same steps as the app's result icons).
struct Rgb {
    unsigned char r, g, b;
    bool operator==(const Rgb&) const = default;
};
Rgb ScoreColour(float score);

// What the picture prints for a word (a whole number) and for the total (one decimal); each
// is coloured by the number it prints.
int ShownWordScore(float score);
float ShownTotal(float score);

// Draws the picture of a result: the total on top, then the sentence with each word in the
// colour of its score and the score beneath it; punctuation standing alone is grey. Drawn
// with SDL2_ttf into a plain surface, so no display is needed.
class ResultPicture {
public:
    static constexpr const char* DefaultFont = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
    static constexpr int DefaultFace = 3;  // Noto Sans CJK TC: Latin and Traditional Chinese

    static std::unique_ptr<ResultPicture> Create(const std::filesystem::path& font, int face,
                                                 std::string* error);
    ~ResultPicture();
    ResultPicture(const ResultPicture&) = delete;
    ResultPicture& operator=(const ResultPicture&) = delete;

    // Writes the PNG to `path`. Thread-safe (drawing is serialised: FreeType is not).
    bool Save(std::string_view sentence, const ScoreResult& result, const std::filesystem::path& path) const;

    struct Fonts;
    explicit ResultPicture(std::unique_ptr<Fonts> fonts);

private:
    std::unique_ptr<Fonts> fonts_;
    mutable std::mutex drawing_;
};

}  // namespace quillora::scorer
