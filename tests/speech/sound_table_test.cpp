#include "speech/sound_table.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "tests/support/test_engine.hpp"

namespace quillora {
namespace {

const std::filesystem::path ShippedTable =
    std::filesystem::path(QUILLORA_SOURCE_DIR) / "assets" / SoundTable::FileName;

// The file a teacher edits: every sound the scorer names has its KK symbol, and every tip
// belongs to a sound that exists.
TEST(SoundTable, TheShippedFileWritesEverySoundAndEachTipIsASoundsOwn) {
    std::vector<std::string> problems;
    const SoundTable table = SoundTable::Read(ShippedTable, &problems);
    EXPECT_TRUE(problems.empty()) << problems.front();
    for (std::string_view phone : ArpabetPhones) {
        const SoundTable::Sound* sound = table.Find(phone);
        ASSERT_NE(sound, nullptr) << phone << " has no line";
        EXPECT_FALSE(sound->kk.empty()) << phone;
        EXPECT_FALSE(sound->tip.empty()) << phone << " has no tip";
    }
    // Each line of the file names a phone of the scorer's: none is left out as unknown, none twice.
    std::ifstream in(ShippedTable);
    std::set<std::string> named;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        const std::string phone = line.substr(0, line.find('\t'));
        EXPECT_TRUE(IsArpabetPhone(phone)) << line;
        EXPECT_TRUE(named.insert(phone).second) << phone << " twice";
    }
    EXPECT_EQ(named.size(), ArpabetPhones.size());
    EXPECT_EQ(table.Size(), ArpabetPhones.size());
    // The sounds learners from Taiwan most often trade.
    EXPECT_EQ(table.Find("TH")->kk, "θ");
    EXPECT_EQ(table.Find("TH")->tip, "舌尖輕放在上下門牙之間，送氣發音，不要發成 s");
    EXPECT_EQ(table.Find("DH")->kk, "ð");
    EXPECT_EQ(table.Find("NG")->kk, "ŋ");
    EXPECT_EQ(table.Find("IH")->kk, "ɪ");
    EXPECT_EQ(table.Find("AE")->kk, "æ");
}

TEST(SoundTable, ALineThatCannotBeUsedCostsOnlyItsSound) {
    const std::string text =
        "# a note\n"
        "\n"
        "TH\tθ\t舌尖放在牙齒之間\n"
        "th\tθ\tlower case is not the scorer's name\n"
        "XX\tx\tno such phone\n"
        "S\t\tno symbol\n"
        "Z\tz\n"  // no tip: kept
        "V\tv\tone\textra field\n"
        "TH\tt\tthe second line of a phone\n"
        "  SH  \t ʃ \t 嘴唇噘起 \r\n"  // blanks and a carriage return around the fields
        "NG only the name\n";
    std::vector<std::string> problems;
    const SoundTable table = SoundTable::Parse(text, &problems);
    EXPECT_EQ(table.Phones(), (std::vector<std::string>{"SH", "TH", "Z"}));
    EXPECT_EQ(table.Find("TH")->kk, "θ");
    EXPECT_EQ(table.Find("TH")->tip, "舌尖放在牙齒之間");
    EXPECT_EQ(table.Find("Z")->tip, "");
    EXPECT_EQ(table.Find("SH")->kk, "ʃ");
    EXPECT_EQ(table.Find("SH")->tip, "嘴唇噘起");
    ASSERT_EQ(problems.size(), 6u);
    const char* lines[] = {"line 4:", "line 5:", "line 6:", "line 8:", "line 9:", "line 11:"};
    for (std::size_t i = 0; i < problems.size(); ++i)
        EXPECT_EQ(problems[i].rfind(lines[i], 0), 0u) << problems[i];
    // A sound the table lacks is written by its ARPAbet name, never as nothing.
    EXPECT_EQ(table.SymbolFor("TH"), "θ");
    EXPECT_EQ(table.SymbolFor("S"), "S");
    EXPECT_EQ(table.Find("S"), nullptr);
}

TEST(SoundTable, AFileThatCannotBeReadGivesAnEmptyTableAndSaysWhy) {
    testing::TempDir dir;
    std::vector<std::string> problems;
    EXPECT_EQ(SoundTable::Read(dir.Path() / "missing.tsv", &problems).Size(), 0u);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("cannot be read"), std::string::npos);
    // A huge file is no table of a few dozen sounds.
    const auto huge = dir.Path() / "huge.tsv";
    std::ofstream(huge) << std::string(1 << 20, '#');
    problems.clear();
    EXPECT_EQ(SoundTable::Read(huge, &problems).Size(), 0u);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("too large"), std::string::npos);
    // A directory in the file's place.
    problems.clear();
    EXPECT_EQ(SoundTable::Read(dir.Path(), &problems).Size(), 0u);
    EXPECT_EQ(problems.size(), 1u);
}

}  // namespace
}  // namespace quillora
