/*
 * Checks when SystemSetting receives its run mode and addresses, and how environment variables
 * change them. Each test starts on the title scene from LaunchTest with the variables cleared,
 * sets its own, and then steps two frames, after which the values must be there.
 */
#include "app/endpoints.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/system_setting.hpp"
#include "tests/app/launch_fixture.hpp"

namespace quillora {
namespace {

class Endpoint : public testing::LaunchTest {
protected:
    // The build's own values are checked, whatever the developer's shell exports.
    static constexpr const char* Variables[] = {"QUILLORA_API_URL", "QUILLORA_SENTENCE_URL",
                                                "QUILLORA_ERS_URL", "QUILLORA_RUN_MODE", "QUILLORA_WEB_URL"};
    // The base constructor has already loaded the scene, but the settings are filled in during the
    // steps, so clearing here is early enough.
    void SetUp() override {
        for (const char* v : Variables) unsetenv(v);
    }
    // setenv changes the whole process, so a value left behind would reach the tests that run
    // later.
    void TearDown() override {
        for (const char* v : Variables) unsetenv(v);
    }
};

TEST_F(Endpoint, AddressesAreSetOneFrameAfterTheSettingStarts) {
    EXPECT_FALSE(SystemSetting::ApiLinkUrl.has_value());
    t.Step();  // the component starts in this frame
    EXPECT_EQ(t->TargetFrameRate(), 30);
    // A component that reads the addresses in its first frame would still find them empty.
    EXPECT_FALSE(SystemSetting::ApiLinkUrl.has_value());
    EXPECT_FALSE(SystemSetting::exeMode.has_value());
    t.Step();
    const Endpoints build = Endpoints::FromBuild();
    EXPECT_EQ(SystemSetting::exeMode, build.runMode);
    EXPECT_EQ(SystemSetting::ApiLinkUrl, build.apiUrl);
    EXPECT_EQ(SystemSetting::SentenceLinkUrl, build.sentenceUrl);
    EXPECT_EQ(SystemSetting::ERSUrl, build.ersUrl);
    for (const std::string& a : {build.apiUrl, build.sentenceUrl, build.ersUrl})
        EXPECT_EQ(a.back(), '/') << a;
    // Users append their path by plain concatenation.
    EXPECT_EQ(*SystemSetting::ApiLinkUrl + "Lesson/" + "42", build.apiUrl + "Lesson/42");
}

TEST_F(Endpoint, EnvironmentOverridesAndBetaGetsTheSameAddresses) {
    setenv("QUILLORA_API_URL", "http://127.0.0.1:9/x/", 1);
    setenv("QUILLORA_RUN_MODE", "beta", 1);
    t.Step(2);
    EXPECT_EQ(SystemSetting::exeMode, "beta");
    EXPECT_EQ(SystemSetting::ApiLinkUrl, "http://127.0.0.1:9/x/");
    // Only the API address was overridden; the others keep their build values.
    EXPECT_EQ(SystemSetting::ERSUrl, Endpoints::FromBuild().ersUrl);
}

TEST_F(Endpoint, AnUnknownRunModeSetsNoAddresses) {
    setenv("QUILLORA_RUN_MODE", "staging", 1);
    t.Step(2);
    // The unknown mode is stored all the same; only the addresses stay empty.
    EXPECT_EQ(SystemSetting::exeMode, "staging");
    EXPECT_FALSE(SystemSetting::ApiLinkUrl.has_value());
}

}  // namespace
}  // namespace quillora
