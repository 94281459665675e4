/*
 * Checks the picture files through PictureLoader: each listed name must load at several sizes,
 * fill its box and cover enough of it, and its SVG text must avoid elements the loader can't draw.
 * PictureNames feeds both of those loops, so a picture that is not in the list is not covered by
 * them. The other tests deal with the sparse waiting background, names that must be refused, the
 * folder lookup with its environment variable, and the rounded rectangle made in code.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/render/assets_dir.hpp"
#include "platform/render/picture_loader.hpp"

namespace quillora {
namespace {

// Every picture the screens ask for by name.
const std::vector<std::string>& PictureNames() {
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid.
    static const std::vector<std::string> names = {"app_mark",     "play",        "pause",
                                                   "record",       "stop",        "sending_1",
                                                   "sending_2",    "sending_3",   "score_0",
                                                   "score_1",      "score_2",     "score_3",
                                                   "countdown_3",  "countdown_2", "countdown_1",
                                                   "rest_spinner", "lang_en",     "lang_zh",
                                                   "calendar",     "up",          "down",
                                                   "menu",         "close",       "next",
                                                   "back",         "story_start", "role_play_start",
                                                   "listening_1",  "listening_2", "listening_3",
                                                   "help",         "web",         "exit"};
    return names;
}

struct Coverage {
    int opaque = 0;  // pixels with some cover
    int total = 0;
};

// Pixels are read as 32-bit values, so the surface must have four bytes per pixel. The lock is
// there because SDL allows direct access to some surfaces only between lock and unlock.
Coverage Measure(SDL_Surface* s) {
    Coverage c;
    SDL_LockSurface(s);
    for (int y = 0; y < s->h; ++y) {
        // The row address is worked out in bytes, because pitch is the byte length of a row and
        // may include padding beyond w × 4.
        const auto* row = static_cast<const Uint32*>(static_cast<const void*>(
            static_cast<const Uint8*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch));
        for (int x = 0; x < s->w; ++x) {
            Uint8 r, g, b, a;
            SDL_GetRGBA(row[x], s->format, &r, &g, &b, &a);
            // The comparison adds 0 or 1. Alpha up to 32 of 255 counts as empty, which leaves out
            // the faintest edge pixels.
            c.opaque += a > 32;
            ++c.total;
        }
    }
    SDL_UnlockSurface(s);
    return c;
}

TEST(Assets, EveryPictureLoadsAndDrawsSomething) {
    PictureLoader loader(QUILLORA_TEST_ASSETS_DIR);
    for (const auto& name : PictureNames()) {
        for (int size : {24, 96, 300}) {
            sdl::Surface s = loader.Load(name, size, size);
            ASSERT_TRUE(s) << name << " at " << size << ": " << SDL_GetError();
            EXPECT_LE(s->w, size) << name;
            EXPECT_LE(s->h, size) << name;
            // The longer side must reach the box, less one pixel for rounding: 95 or 96 at size
            // 96. The shorter side may fall short, as pictures need not be square.
            EXPECT_GE(std::max(s->w, s->h), size - 1) << name << " does not fill its box";
            const Coverage c = Measure(s.get());
            // More than a twentieth must be covered: a full 96 × 96 picture has 9216 pixels, so at
            // least 461 of them.
            EXPECT_GT(c.opaque, c.total / 20) << name << " at " << size << " is almost empty";
        }
    }
}

TEST(Assets, TheWaitingBackgroundDrawsFaintWavesAtItsSize) {
    // Deliberately sparse, so the general coverage rule above does not apply to it.
    PictureLoader loader(QUILLORA_TEST_ASSETS_DIR);
    sdl::Surface s = loader.Load("wait_background", 720, 430);
    ASSERT_TRUE(s) << SDL_GetError();
    EXPECT_EQ(s->h, 430);
    const Coverage c = Measure(s.get());
    EXPECT_GT(c.opaque, 0);
    // A surface of 720 × 430 has 309600 pixels, so fewer than 61920 may be covered.
    EXPECT_LT(c.opaque, c.total / 5);
}

TEST(Assets, PicturesAreSelfContainedSvg) {
    // Only what the SVG loader draws: no text (it has no fonts), no scripts, no outside files.
    for (const auto& name : PictureNames()) {
        std::ifstream in(std::string(QUILLORA_TEST_ASSETS_DIR) + "/" + name + ".svg");
        ASSERT_TRUE(in) << name;
        std::stringstream text;
        text << in.rdbuf();
        const std::string svg = text.str();
        for (const char* banned : {"<text", "<script", "<image", "<style", "href", "<use"}) {
            EXPECT_EQ(svg.find(banned), std::string::npos) << name << " has " << banned;
        }
        EXPECT_NE(svg.find("viewBox"), std::string::npos) << name << " cannot scale without a viewBox";
    }
}

TEST(Assets, NamesOutsideTheFolderAreRefused) {
    PictureLoader loader(QUILLORA_TEST_ASSETS_DIR);
    for (const char* name : {"../assets/play", "/etc/passwd", "play.svg", "", "pl ay"}) {
        EXPECT_FALSE(loader.Exists(name)) << name;
        EXPECT_FALSE(loader.Load(name, 32, 32)) << name;
    }
    // Shows that the refusals above come from the names and not from a wrong folder.
    EXPECT_TRUE(loader.Exists("play"));
}

TEST(Assets, TheFolderIsFoundWithoutHelpAndCanBeNamed) {
    const char* saved = std::getenv("QUILLORA_ASSETS_DIR");
    // Copied before the variable is changed, since the pointer from getenv may not survive
    // unsetenv or setenv.
    const std::string keep = saved != nullptr ? saved : "";
    unsetenv("QUILLORA_ASSETS_DIR");
    EXPECT_TRUE(std::filesystem::exists(FindAssetsDir() / "play.svg")) << FindAssetsDir();
    setenv("QUILLORA_ASSETS_DIR", "/somewhere/else", 1);
    EXPECT_EQ(FindAssetsDir(), "/somewhere/else");
    // The environment belongs to the whole process, so later tests would see the changed folder. A
    // variable that was unset is removed again rather than set to an empty text. The checks above
    // are EXPECT, so a failure does not skip this step.
    if (saved != nullptr) {
        setenv("QUILLORA_ASSETS_DIR", keep.c_str(), 1);
    } else {
        unsetenv("QUILLORA_ASSETS_DIR");
    }
}

TEST(Assets, RoundedRectangleIsOpenOnlyAtTheCorners) {
    sdl::Surface s = PictureLoader::RoundedRectangle(100, 60, 20);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->w, 100);
    ASSERT_EQ(s->h, 60);
    auto alpha = [&](int x, int y) {
        Uint8 r, g, b, a;
        // pitch is in bytes, so dividing by 4 turns it into pixels.
        SDL_GetRGBA(static_cast<const Uint32*>(s->pixels)[y * s->pitch / 4 + x], s->format, &r, &g, &b, &a);
        return a;
    };
    // The corner circle has its centre at (20, 20) and radius 20. Pixel (1, 1) is about 26 away
    // from it and so outside, while (50, 1) lies on the straight part of the top edge.
    EXPECT_LT(alpha(1, 1), 20);
    EXPECT_LT(alpha(98, 58), 20);
    EXPECT_GT(alpha(50, 1), 200);
    EXPECT_GT(alpha(1, 30), 200);
    EXPECT_GT(alpha(50, 30), 250);
}

}  // namespace
}  // namespace quillora
