// The learner's settings file: what is read back, and what is never read or written.
#include "app/learner_settings.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "tests/support/test_engine.hpp"

namespace quillora {
namespace {

using testing::TempDir;

// Binary mode hands back the bytes exactly as stored, so the comparisons below see the real line
// ends. A file that cannot be opened gives an empty string, not an error.
std::string Contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// lesson.translations is written twice with another key in between. The expected contents show
// that the second write drops the key's old line instead of adding a duplicate, and that
// audio.speed=0.8 survives it.
TEST(LearnerSettings, AValueWrittenIsReadBackAndTheOthersStay) {
    TempDir dir;
    EXPECT_EQ(LearnerSettings::Read(dir.Path(), "lesson.translations"), std::nullopt) << "no file yet";
    ASSERT_TRUE(LearnerSettings::Write(dir.Path(), "lesson.translations", "on"));
    ASSERT_TRUE(LearnerSettings::Write(dir.Path(), "audio.speed", "0.8"));
    ASSERT_TRUE(LearnerSettings::Write(dir.Path(), "lesson.translations", "off"));
    EXPECT_EQ(LearnerSettings::Read(dir.Path(), "lesson.translations"), "off");
    EXPECT_EQ(LearnerSettings::Read(dir.Path(), "audio.speed"), "0.8");
    EXPECT_EQ(LearnerSettings::Read(dir.Path(), "nothing"), std::nullopt);
    EXPECT_EQ(Contents(dir.Path() / "settings.txt"), "audio.speed=0.8\nlesson.translations=off\n");
    struct stat st {};
    ASSERT_EQ(::stat((dir.Path() / "settings.txt").c_str(), &st), 0);
    // st_mode also carries the file type, so the mask keeps just the permission bits: read and
    // write for the owner, nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the learner's own";
    // Nothing left behind of the temporary files.
    int files = 0;
    // Every entry is counted whatever its name, so a temporary file left by one of the three
    // writes would make the count 2 or more.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path())) ++files;
    EXPECT_EQ(files, 1);
}

// Neither a nor b exists beforehand, so the write has to create both levels.
TEST(LearnerSettings, AMissingDataDirectoryIsMade) {
    TempDir dir;
    const auto data = dir.Path() / "a" / "b";
    ASSERT_TRUE(LearnerSettings::Write(data, "k", "v"));
    EXPECT_EQ(LearnerSettings::Read(data, "k"), "v");
}

// An empty optional means that the key counts as absent, which differs from a key present with an
// empty value: the "an empty value" case expects "", not nullopt.
struct FileCase {
    const char* what;
    std::string contents;
    std::optional<std::string> value;
};

class SettingsFiles : public ::testing::TestWithParam<FileCase> {};

TEST_P(SettingsFiles, AreReadLineByLine) {
    TempDir dir;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before Read opens it. Binary mode keeps the \r\n and NUL bytes of the cases as given.
    std::ofstream(dir.Path() / "settings.txt", std::ios::binary) << GetParam().contents;
    EXPECT_EQ(LearnerSettings::Read(dir.Path(), "lesson.translations"), GetParam().value) << GetParam().what;
}

// The case with a NUL byte passes explicit lengths, because a string built from a plain literal
// would stop at the NUL: 20 bytes up to and including the equals sign plus 3 of value make 23. The
// oversized case starts with a perfectly good line, so its nullopt shows that size rejects the
// whole file.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsFiles,
    ::testing::Values(
        FileCase{"empty", "", std::nullopt},
        FileCase{"one line without its newline", "lesson.translations=on", "on"},
        FileCase{"Windows line ends", "x=1\r\nlesson.translations=on\r\n", "on"},
        FileCase{"the last line of a key counts", "lesson.translations=on\nlesson.translations=off\n", "off"},
        FileCase{"garbage lines are skipped", "\x01\x02\n=on\nno equals\nlesson.translations=on\n", "on"},
        FileCase{"an empty value", "lesson.translations=\n", ""},
        FileCase{"a key with a blank in it is not one", "lesson.translations =on\n", std::nullopt},
        FileCase{"bytes that are not text", std::string("lesson.translations=o\0n", 23),
                 std::string("o\0n", 3)},
        FileCase{"too big to be ours", "lesson.translations=on\n" + std::string(20000, 'x'), std::nullopt}));

TEST(LearnerSettings, AKeyOrValueThatWouldBreakTheFileIsRefused) {
    TempDir dir;
    EXPECT_FALSE(LearnerSettings::Write(dir.Path(), "", "v"));
    EXPECT_FALSE(LearnerSettings::Write(dir.Path(), "a=b", "v"));
    EXPECT_FALSE(LearnerSettings::Write(dir.Path(), "a\nb", "v"));
    EXPECT_FALSE(LearnerSettings::Write(dir.Path(), "k", "two\nlines"));
    EXPECT_FALSE(LearnerSettings::Write(dir.Path(), std::string(65, 'k'), "v"));
    // Each refused write must also leave the directory as it was, without even an empty settings
    // file.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "settings.txt"));
}

TEST(LearnerSettings, ALinkInPlaceOfTheFileIsNeitherReadNorFollowed) {
    TempDir dir;
    const auto elsewhere = dir.Path() / "elsewhere.txt";
    std::ofstream(elsewhere) << "lesson.translations=on\n";
    std::filesystem::create_symlink(elsewhere, dir.Path() / "settings.txt");
    // The link's target holds a valid line for this key, so nullopt here comes from refusing the
    // link and not from a missing value.
    EXPECT_EQ(LearnerSettings::Read(dir.Path(), "lesson.translations"), std::nullopt);
    // Written, the link is replaced by the learner's own file; what it pointed at is untouched.
    ASSERT_TRUE(LearnerSettings::Write(dir.Path(), "lesson.translations", "off"));
    // is_symlink examines the path itself without following it, so it tells a replaced link from
    // one that was written through.
    EXPECT_FALSE(std::filesystem::is_symlink(dir.Path() / "settings.txt"));
    EXPECT_EQ(Contents(elsewhere), "lesson.translations=on\n");
    EXPECT_EQ(LearnerSettings::Read(dir.Path(), "lesson.translations"), "off");
}

// A directory under the file's name is reported through the ordinary results, nullopt and false,
// not through an exception.
TEST(LearnerSettings, ADirectoryInPlaceOfTheFileIsNotRead) {
    TempDir dir;
    std::filesystem::create_directory(dir.Path() / "settings.txt");
    EXPECT_EQ(LearnerSettings::Read(dir.Path(), "k"), std::nullopt);
    EXPECT_FALSE(LearnerSettings::Write(dir.Path(), "k", "v"));
}

}  // namespace
}  // namespace quillora
