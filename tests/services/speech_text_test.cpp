#include "services/speech_text.hpp"

#include <gtest/gtest.h>

namespace quillora::services {
namespace {

TEST(SpeechText, FoldsWhatTheLessonsUseOntoAscii) {
    EXPECT_EQ(SpeechText("a caf\u00e9, rather na\u00efve"), "a cafe, rather naive");
    EXPECT_EQ(SpeechText("\u201cHi,\u201d she said. I\u2019m fine"), "\"Hi,\" she said. I'm fine");
    EXPECT_EQ(SpeechText("Paris \u2014 my first trip\u2026"), "Paris ,  my first trip...");
    EXPECT_EQ(SpeechText("plain ASCII stays (as it is)."), "plain ASCII stays (as it is).");
}

TEST(SpeechText, DropsWhatCannotBeSaid) {
    EXPECT_EQ(SpeechText("Hi \u4f60\u597d!"), "Hi   !");      // Chinese is not read by the English voices
    EXPECT_EQ(SpeechText("tab\there\nnew"), "tab here new");  // control characters become blanks
    EXPECT_EQ(SpeechText("bad \xff byte"), "bad   byte");     // broken UTF-8 does not stop synthesis
    EXPECT_EQ(SpeechText("cut \xc3"), "cut  ");
    EXPECT_EQ(SpeechText(""), "");
}

}  // namespace
}  // namespace quillora::services
