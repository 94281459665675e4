/*
 * Checks the directory that keeps recordings and pictures: its ids, the names it accepts, its
 * writes and its sweep by age. Each test has a store in a fresh temporary directory, prepared
 * before it and deleted after it. One rule of names runs through the tests: 32 lower-case hex
 * digits with .wav or .png are served, and the sweep also takes such names ending in .part.
 */
#include "services/scorer/media_store.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace quillora::scorer {
namespace {

class MediaStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(store_.Prepare(nullptr)); }
    void TearDown() override { std::filesystem::remove_all(directory_); }

    // The time is set after the writing, which would otherwise make the file new again.
    void Touch(const std::string& name, std::chrono::hours age) {
        std::ofstream(directory_ / name) << "x";
        std::filesystem::last_write_time(directory_ / name,
                                         std::filesystem::file_time_type::clock::now() - age);
    }

    // Has to stay above store_, which is built from it: members are initialised in the order of
    // their declaration.
    std::filesystem::path directory_ =
        std::filesystem::temp_directory_path() / ("quillora_media_store_test_" + MediaStore::NewId());
    MediaStore store_{directory_};
};

TEST_F(MediaStoreTest, IdsAreFreshLowerCaseHex) {
    std::set<std::string> ids;
    for (int i = 0; i < 1000; ++i) {
        const std::string id = MediaStore::NewId();
        EXPECT_EQ(id.size(), 32u);
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 1000u);
}

TEST_F(MediaStoreTest, OnlyItsOwnNamesAreServed) {
    const std::string id = MediaStore::NewId();
    EXPECT_EQ(MediaStore::ContentTypeOf(id + ".wav"), "audio/wav");
    EXPECT_EQ(MediaStore::ContentTypeOf(id + ".png"), "image/png");
    // Near misses: 31 digits, 33 digits, and "../" with 29 digits, which has the right length but
    // not the right characters. Upper case is refused in the id and in the extension.
    for (const std::string& name :
         {id + ".txt", id + ".wav.part", id.substr(1) + ".wav", id + "0.wav", "../" + id.substr(3) + ".wav",
          std::string("/etc/passwd"), std::string(".."), std::string(""), std::string("notes.wav"),
          std::string("ABCDEF0123456789ABCDEF0123456789.wav"), id + ".wav/", id + ".WAV"})
        EXPECT_FALSE(MediaStore::ContentTypeOf(name)) << name;
    // The file exists, so it is the name that makes the read fail.
    std::ofstream(directory_ / "notes.wav") << "private";
    EXPECT_FALSE(store_.Read("notes.wav"));
}

TEST_F(MediaStoreTest, WrittenFilesReadBackWithNoTemporaryLeft) {
    const std::string name = MediaStore::NewId() + ".wav";
    // The length is given because the text holds a zero byte, at which it would otherwise end
    // after 4 of its 6 bytes.
    ASSERT_TRUE(store_.Write(name, std::string("RIFF\0\x01", 6)));
    EXPECT_EQ(store_.Read(name), std::string("RIFF\0\x01", 6));
    EXPECT_FALSE(std::filesystem::exists(directory_ / (name + ".part")));
    EXPECT_FALSE(store_.WriteWith(MediaStore::NewId() + ".png", [](const auto&) { return false; }));
    // Only the first file is there: the writer that returned false left neither a picture nor a
    // .part file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory_), {}), 1);
}

TEST_F(MediaStoreTest, SweepRemovesOnlyItsOwnFilesOlderThanSevenDays) {
    const std::string oldId = MediaStore::NewId();
    const std::string newId = MediaStore::NewId();
    // One hour past the seven days, against one hour short of them for the new file below; the
    // margin is far longer than the test takes.
    Touch(oldId + ".wav", std::chrono::hours(24 * 7 + 1));
    Touch(oldId + ".png", std::chrono::hours(24 * 30));
    Touch(MediaStore::NewId() + ".png.part", std::chrono::hours(24 * 8));
    Touch(newId + ".wav", std::chrono::hours(24 * 7 - 1));
    Touch("keep.txt", std::chrono::hours(24 * 100));
    // The three are both files of the old id and the .part file. "keep.txt" is the oldest but
    // stays, as its name is not one of the store's.
    EXPECT_EQ(store_.RemoveOlderThanRetention(std::filesystem::file_time_type::clock::now()), 3);
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(directory_))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{newId + ".wav", "keep.txt"}));
}

}  // namespace
}  // namespace quillora::scorer
