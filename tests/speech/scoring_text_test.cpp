#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/core/url_text.hpp"
#include "speech/voice_scoring.hpp"

namespace quillora {
namespace {

TEST(ScoringText, EscapesTheSentenceForTheQuery) {
    const std::pair<std::string, std::string> cases[] = {
        {"It's fine.", "It%27s+fine."},
        {"Yes, please", "Yes%2c+please"},
        {"Really?", "Really%3f"},
        {"caf\xc3\xa9", "caf%c3%a9"},
        {"", ""},
        {"a-b_c~d*e(f).g", "a-b_c~d*e(f).g"},
        {"tab\there\nnew", "tab%09here%0anew"},
        {"\x7f", "%7f"},
        {"\x1f", "%1f"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(EscapeQueryText(in), out) << in;
    // The 25 reserved characters.
    const std::string reserved = "@&;:<>=?\"'/\\!#%+$,{}|^[]`";
    ASSERT_EQ(reserved.size(), 25u);
    for (char c : reserved) {
        char hex[4];
        std::snprintf(hex, sizeof(hex), "%%%02x", static_cast<unsigned char>(c));
        EXPECT_EQ(EscapeQueryText(std::string(1, c)), hex) << c;
    }
    EXPECT_EQ(ScoringAddress("http://s/api/", "It's fine."), "http://s/api/ERS?stext=It%27s+fine.");
    EXPECT_EQ(ScoringAddress("http://s/api/", ""), "http://s/api/ERS?stext=");
}

TEST(ScoringText, BandsOnTheFloatScore) {
    const std::pair<float, int> cases[] = {{59.99f, 0}, {60.0f, 1},  {69.99f, 1}, {70.0f, 2}, {79.99f, 2},
                                           {80.0f, 3},  {100.0f, 3}, {-5.0f, 0},  {0.0f, 0},  {1e9f, 3}};
    for (auto [score, band] : cases) EXPECT_EQ(ScoreBand(score), band) << score;
    EXPECT_EQ(ScoreBand(std::numeric_limits<float>::quiet_NaN()), -1);
}

TEST(ScoringText, LocalFilesAsAddresses) {
    EXPECT_EQ(FileAddress("/tmp/quillora/myfile.wav"), "file:///tmp/quillora/myfile.wav");
    EXPECT_EQ(FileAddress("/tmp/my cache/3temp.wav"), "file:///tmp/my%20cache/3temp.wav");
}

}  // namespace
}  // namespace quillora
