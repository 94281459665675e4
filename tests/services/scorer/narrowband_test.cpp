/*
 * Checks WriteNarrowbandMeans through real files: a means file and a text transform are built in
 * memory, written to a temporary folder, and the output is read back and compared number by
 * number. MeansFile and ReadValues must agree on one binary layout, so a change to the header or
 * the counts in one has to be made in the other. The faulty cases spoil one of the two inputs at a
 * time and pair it with the good form of the other.
 */
#include "services/scorer/narrowband.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace quillora::scorer {
namespace {

namespace fs = std::filesystem;

// A means file as the model trainer writes them: 3 codebooks, 1 stream of 2 dimensions,
// 2 densities each.
std::string MeansFile(const std::vector<float>& values, std::int32_t total = 12) {
    std::string bytes = "s3\nversion 1.0\nchksum0 no\n endhdr\n";
    // Appends the value's bytes in the order this machine holds them, so the argument's type fixes
    // the field's width: the marker and the counts must stay four bytes wide.
    auto put = [&bytes](auto value) { bytes.append(reinterpret_cast<const char*>(&value), sizeof(value)); };
    put(std::uint32_t{0x11223344});
    // The default total is the product of the four counts, 3 * 1 * 2 * 2 = 12; passing 13 breaks
    // that and nothing else.
    for (const std::int32_t v : {3, 1, 2, 2, total}) put(v);
    bytes.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float));
    return bytes;
}

const std::vector<float> Values = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

// Codebooks 0 and 2 in class 0 (first dimension doubled plus 1), codebook 1 in class 1
// (second dimension plus 5).
const std::string Transform =
    "# a comment\n"
    "codebooks 3 classes 2 streams 1 dimensions 2\n"
    "class-of-codebook 0 1 0\n"
    "class 0 stream 0\n2 0\n0 1\n1 0\n"
    "class 1 stream 0\n1 0\n0 1\n0 5\n";

// Two of these alive in one test would share a folder, as its name comes from the test, and the
// first to go would delete the other's files.
struct Files {
    fs::path dir = fs::temp_directory_path() /
                   ("quillora-narrowband-" +
                    std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    Files() { fs::create_directories(dir); }
    ~Files() { fs::remove_all(dir); }
    fs::path Write(const std::string& name, const std::string& bytes) const {
        // The stream is a temporary that ends with this statement, so the file is flushed and
        // closed before its path is handed on.
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return dir / name;
    }
};

std::vector<float> ReadValues(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // Skips the header's last seven characters, the four-byte marker and five four-byte counts.
    // The subtraction below is unsigned, so the file must hold at least that much.
    const std::size_t start = bytes.find("endhdr\n") + 7 + 4 + std::size_t{5} * 4;
    std::vector<float> values((bytes.size() - start) / sizeof(float));
    std::memcpy(values.data(), bytes.data() + start, values.size() * sizeof(float));
    return values;
}

TEST(Narrowband, EachCodebookIsMovedByItsClassTransform) {
    Files files;
    const fs::path out = files.dir / "means";
    std::string error;
    ASSERT_TRUE(
        WriteNarrowbandMeans(files.Write("in", MeansFile(Values)), files.Write("t", Transform), out, &error))
        << error;
    // Codebook 1 holds 5, 6, 7, 8 and becomes 5, 11, 7, 13; codebook 0 turns 1, 2, 3, 4 into 3, 2,
    // 7, 4. Small whole numbers are exact as floats, so plain equality will do.
    const std::vector<float> expected = {3, 2, 7, 4, 5, 11, 7, 13, 19, 10, 23, 12};
    EXPECT_EQ(ReadValues(out), expected);
    // What it writes, it reads again: the identity of the layout.
    const fs::path again = files.dir / "again";
    const std::string identity =
        "codebooks 3 classes 1 streams 1 dimensions 2\nclass-of-codebook 0 0 0\nclass 0 stream 0\n1 0\n0 "
        "1\n0 0\n";
    ASSERT_TRUE(WriteNarrowbandMeans(out, files.Write("id", identity), again, &error)) << error;
    EXPECT_EQ(ReadValues(again), expected);
}

TEST(Narrowband, AFaultyFileWritesNothingAndSaysWhy) {
    struct Case {
        const char* what;
        std::string means;
        std::string transform;
    };
    std::string cut = MeansFile(Values);
    cut.resize(cut.size() - 8);
    std::string swapped = MeansFile(Values);
    // Offsets 7 and 10 are the marker's first and last bytes. Once exchanged it no longer reads
    // 0x11223344, while the counts and values stay as they were.
    std::swap(swapped[swapped.find("endhdr\n") + 7], swapped[swapped.find("endhdr\n") + 10]);
    const std::vector<Case> cases = {
        {"not a parameter file", "hello", Transform},
        {"values cut short", cut, Transform},
        {"the other byte order", swapped, Transform},
        {"a count that does not match the dimensions", MeansFile(Values, 13), Transform},
        {"a transform for other codebooks", MeansFile(Values),
         "codebooks 4 classes 1 streams 1 dimensions 2\nclass-of-codebook 0 0 0 0\nclass 0 stream 0\n1 0\n0 "
         "1\n0 0\n"},
        {"a class out of range", MeansFile(Values),
         "codebooks 3 classes 1 streams 1 dimensions 2\nclass-of-codebook 0 1 0\nclass 0 stream 0\n1 0\n0 "
         "1\n0 0\n"},
        {"a transform cut short", MeansFile(Values), Transform.substr(0, Transform.size() - 6)},
        {"more after the transform", MeansFile(Values), Transform + "7\n"},
        {"other dimensions", MeansFile(Values),
         "codebooks 3 classes 1 streams 1 dimensions 1\nclass-of-codebook 0 0 0\nclass 0 stream 0\n1\n0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, so no earlier output can be there when its absence is checked.
        Files files;
        const fs::path out = files.dir / "means";
        std::string error;
        EXPECT_FALSE(
            WriteNarrowbandMeans(files.Write("in", c.means), files.Write("t", c.transform), out, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(fs::exists(out));
    }
    Files files;
    std::string error;
    EXPECT_FALSE(
        WriteNarrowbandMeans(files.dir / "missing", files.Write("t", Transform), files.dir / "out", &error));
    EXPECT_NE(error.find("missing"), std::string::npos);
}

}  // namespace
}  // namespace quillora::scorer
