/*
 * Checks how FontLibrary limits the faces it keeps open while many sizes are asked for, and how it
 * recovers when a font file turns up late. Font hands out a face for a size and weight, EndFrame
 * marks the end of a frame so that unused sizes can age, and LiveFonts tells how many are open.
 * The tests need the installed CJK font, and the descriptor count needs the /proc folder of Linux.
 */
#include "platform/render/font_library.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace quillora {
namespace {

// Listing the folder opens a descriptor of its own, which is counted too. It is part of each
// result, so it cancels out when two counts are compared.
std::size_t OpenFileDescriptors() {
    const auto fds = std::filesystem::directory_iterator("/proc/self/fd");
    return static_cast<std::size_t>(std::distance(begin(fds), end(fds)));
}

// Gives -1 for a null font or a failed measurement, so neither can pass for a text of width 0.
int Width(TTF_Font* font, const std::string& text) {
    int w = 0;
    int h = 0;
    return font != nullptr && TTF_SizeUTF8(font, text.c_str(), &w, &h) == 0 ? w : -1;
}

const std::string Sample = "Good morning. 早安。";

TEST(FontLibrary, ManySizesKeepFewFacesAndFilesOpen) {
    // Dragging a window edge asks for a new fractional size nearly every frame.
    FontLibrary fonts;
    ASSERT_TRUE(fonts.Available()) << "Noto Sans CJK is not installed: " << fonts.Problem();
    const int firstWidth = Width(fonts.Font(12, false), Sample);
    ASSERT_GT(firstWidth, 0);
    const std::size_t fdsBefore = OpenFileDescriptors();
    for (int i = 0; i < 300; ++i) {
        // Runs from 12 to about 28.6 px in steps of 1/18, so no size repeats; regular and bold
        // take turns.
        const float size = 12 + static_cast<float>(i) / 18;
        ASSERT_NE(fonts.Font(size, i % 2 == 1), nullptr) << "at " << size << " px";
        // Checked after each request, since EndFrame comes only every tenth time: the limit has to
        // hold within a frame as well.
        ASSERT_LE(fonts.LiveFonts(), FontLibrary::MaxLiveFonts) << "after " << i + 1 << " sizes";
        if (i % 10 == 0) fonts.EndFrame();
    }
    EXPECT_LE(OpenFileDescriptors(), fdsBefore + 2) << "faces hold files open";
    // 12 px went long ago; it comes back and draws the same.
    TTF_Font* again = fonts.Font(12, false);
    EXPECT_EQ(Width(again, Sample), firstWidth);
    sdl::Surface drawn(TTF_RenderUTF8_Blended(again, Sample.c_str(), SDL_Color{255, 255, 255, 255}));
    ASSERT_NE(drawn, nullptr) << TTF_GetError();
    EXPECT_EQ(drawn->w, firstWidth);
}

TEST(FontLibrary, SizesDrawnEveryFrameStayOpenAndTheRestCloses) {
    FontLibrary fonts;
    ASSERT_TRUE(fonts.Available()) << fonts.Problem();
    TTF_Font* hot = fonts.Font(20, false);
    for (int frame = 0; frame < 3 * FontLibrary::KeepUnusedFrames; ++frame) {
        // Each frame also draws one size never seen before, as while resizing.
        ASSERT_NE(fonts.Font(30 + static_cast<float>(frame) / 18, false), nullptr);
        // Asked for after the new size, so opening that one must not have pushed this one out. The
        // same pointer must come back each time.
        ASSERT_EQ(fonts.Font(20, false), hot) << "the size in use was closed in frame " << frame;
        fonts.EndFrame();
    }
    EXPECT_LE(fonts.LiveFonts(), FontLibrary::MaxLiveFonts);
    // One frame more than KeepUnusedFrames, so even the size drawn last in the loop above passes
    // the limit.
    for (int frame = 0; frame <= FontLibrary::KeepUnusedFrames; ++frame) {
        fonts.Font(20, false);
        fonts.EndFrame();
    }
    EXPECT_EQ(fonts.LiveFonts(), 1u) << "sizes nobody draws any more stay open";
}

TEST(FontLibrary, AFontThatCannotBeOpenedIsTriedAgain) {
    // The process id in the name keeps test runs at the same time out of each other's folder.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("quillora-fonts-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    FontFiles files;
    const std::filesystem::path installed = files.regular;
    files.regular = dir / "regular.ttc";
    files.bold = dir / "bold.ttc";
    FontLibrary fonts(files);
    EXPECT_EQ(fonts.Font(20, false), nullptr) << "no file yet";
    EXPECT_FALSE(fonts.Problem().empty());
    // The temporary stream closes at the end of the statement, so the file is complete when the
    // next line opens it.
    std::ofstream(files.regular) << "not a font";
    EXPECT_EQ(fonts.Font(20, false), nullptr) << "a broken file";
    EXPECT_EQ(fonts.LiveFonts(), 0u);
    std::filesystem::remove(files.regular);
    // The path that failed twice now leads to a real font, so a library that remembered the
    // failure would still return null.
    std::filesystem::create_symlink(installed, files.regular);
    TTF_Font* font = fonts.Font(20, false);
    EXPECT_NE(font, nullptr) << "the font installed later is found: " << fonts.Problem();
    EXPECT_EQ(fonts.Font(20, true), font) << "without a bold face, bold text uses the regular one";
    // Deletes the link itself, not the installed font behind it.
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quillora
