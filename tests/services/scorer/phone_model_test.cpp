/*
 * Checks reading a binary phone definition and looking up senones in it, first on the installed
 * model and then on damaged copies. The lookup tests share one model, read once from the path the
 * default scorer options give. The last test takes the same definition as raw bytes, spoils or
 * shortens it in memory and writes each form to a scratch directory before reading it back.
 */
#include "services/scorer/phone_model.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "services/scorer/scorer.hpp"

namespace quillora::scorer {
namespace {

const std::filesystem::path& ModelDefinition() {
    static const std::filesystem::path path = ScorerOptions{}.acousticModel / "mdef";
    return path;
}

const PhoneModel& Model() {
    // Initialised on the first call only, so the reference returned stays good for all later
    // tests.
    static const auto model = [] {
        std::string error;
        auto read = PhoneModel::Read(ModelDefinition(), &error);
        EXPECT_TRUE(read) << error;
        return read;
    }();
    return *model;
}

TEST(PhoneModel, ReadsThePhonesAndTheirSenones) {
    const PhoneModel& model = Model();
    EXPECT_EQ(model.States(), 3);
    // One senone per state of each phone: with 3 states, 40 phones would give 120, and
    // context-dependent ids would start at 120.
    EXPECT_EQ(model.ContextFreeSenones(), model.Phones() * model.States());
    EXPECT_GT(model.Senones(), model.ContextFreeSenones());
    for (const char* name : {"AA", "TH", "NG", "ZH"}) {
        const int phone = model.Find(name);
        // Stops here on -1, which Find gives for an unknown name, before it is used as a phone
        // below.
        ASSERT_GE(phone, 0) << name;
        EXPECT_EQ(model.Name(phone), name);
        EXPECT_FALSE(model.Filler(phone)) << name;
        const PhoneStates states = model.ContextFree(phone);
        ASSERT_EQ(states.size(), 3u) << name;
        for (const int senone : states) EXPECT_LT(senone, model.ContextFreeSenones()) << name;
    }
    ASSERT_GE(model.Silence(), 0);
    EXPECT_EQ(model.Name(model.Silence()), "SIL");
    EXPECT_TRUE(model.Filler(model.Silence()));
    EXPECT_EQ(model.Find("XX"), -1);
    // Valid phones run from 0 to Phones() - 1; the values just outside either end give no states.
    EXPECT_TRUE(model.ContextFree(-1).empty());
    EXPECT_TRUE(model.ContextFree(model.Phones()).empty());
}

TEST(PhoneModel, ATriphoneHasSenonesOfItsOwnAndAMissingOneFallsBack) {
    const PhoneModel& model = Model();
    const int th = model.Find("TH");
    const int ih = model.Find("IH");
    const int ng = model.Find("NG");
    // The IH of "think" is a triphone of the model: context-dependent senones, not IH's own.
    const PhoneStates think = model.InContext(ih, th, ng, WordPosition::Internal);
    ASSERT_EQ(think.size(), 3u);
    for (const int senone : think) {
        EXPECT_GE(senone, model.ContextFreeSenones());
        EXPECT_LT(senone, model.Senones());
    }
    // Only the left neighbour differs, so equal states would mean that the context was ignored.
    EXPECT_NE(think, model.InContext(ih, model.Find("S"), ng, WordPosition::Internal));
    // Noise next to a phone counts as silence; an unknown phone has only its own senones.
    const int noise = model.Find("+NSN+");
    ASSERT_GE(noise, 0);
    EXPECT_EQ(model.InContext(th, noise, ih, WordPosition::Begin),
              model.InContext(th, model.Silence(), ih, WordPosition::Begin));
    // An unknown neighbour (-1) stands for silence too, while an unknown phone in the middle,
    // checked next, gives nothing.
    EXPECT_EQ(model.InContext(th, -1, ih, WordPosition::Begin),
              model.InContext(th, model.Silence(), ih, WordPosition::Begin));
    EXPECT_TRUE(model.InContext(-1, th, ih, WordPosition::Internal).empty());
    // Every phone in every context of the model's phones gets states of its own kind.
    for (int p = 0; p < model.Phones(); ++p)
        for (int left = 0; left < model.Phones(); ++left)
            for (const WordPosition position :
                 {WordPosition::Begin, WordPosition::Internal, WordPosition::End, WordPosition::Single}) {
                const PhoneStates states = model.InContext(p, left, th, position);
                ASSERT_EQ(states.size(), 3u);
                ASSERT_TRUE(std::all_of(states.begin(), states.end(),
                                        [&](int senone) { return senone >= 0 && senone < model.Senones(); }));
            }
}

TEST(PhoneModel, ABrokenOrMissingDefinitionIsRefusedWithItsName) {
    std::ifstream in(ModelDefinition(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that could not be opened leaves this empty; the edit of the first byte and the cuts
    // below need real content, the longest prefix being 20000 bytes.
    ASSERT_GT(bytes.size(), 100000u);
    // The process id keeps test processes running at the same time out of each other's files.
    const auto dir =
        std::filesystem::temp_directory_path() / ("quillora_phone_model_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    struct Case {
        const char* name;
        std::string content;
    };
    std::string notBinary = bytes;
    // Length and all other bytes stay intact, so only the changed first byte can cause the
    // refusal.
    notBinary[0] = 'X';
    const std::vector<Case> cases = {
        {"empty", ""},
        {"text", "0.3\n42 n_base\n"},
        {"not binary", notBinary},
        {"cut in its head", bytes.substr(0, 40)},
        {"cut in its phone names", bytes.substr(0, 400)},
        {"cut in its phones", bytes.substr(0, 20000)},
        {"cut in its senone sequences", bytes.substr(0, bytes.size() - 10)},
    };
    for (const Case& c : cases) {
        const auto file = dir / "mdef";
        // The temporary stream closes at the end of this statement, so the content is on file
        // before Read opens it.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.content;
        std::string error;
        EXPECT_FALSE(PhoneModel::Read(file, &error)) << c.name;
        EXPECT_NE(error.find(file.string()), std::string::npos) << c.name << ": " << error;
    }
    std::string error;
    EXPECT_FALSE(PhoneModel::Read(dir / "none", &error));
    EXPECT_NE(error.find("none"), std::string::npos);
    // A caller may pass no error string; the empty result alone then tells of the failure.
    EXPECT_FALSE(PhoneModel::Read(dir / "none", nullptr));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quillora::scorer
