/*
 * Gives each test the app's scenes on a test engine, starting at TitleLoading and noting every
 * scene loaded. The launch state is static and outlives a fixture, so it is reset before the
 * scenes are registered and again at the end.
 */
#pragma once

#include <gtest/gtest.h>

#include "app/system_loading_ctrl.hpp"
#include "app/system_setting.hpp"
#include "scenes/scenes.hpp"
#include "tests/support/test_engine.hpp"

namespace quillora::testing {

// The app's three scenes on a test engine, with the launch state as at process start.
class LaunchTest : public ::testing::Test {
protected:
    explicit LaunchTest(bool micPermission = true) : permissions(micPermission), t(Services()) {
        SystemLoadingCtrl::ResetForTests();
        SystemSetting::ResetForTests();
        RegisterScenes(*t);
        t->OnSceneChanged([this](const std::string& name) { scenesLoaded.push_back(name); });
        t->LoadScene("TitleLoading");
    }
    ~LaunchTest() override {
        SystemLoadingCtrl::ResetForTests();
        SystemSetting::ResetForTests();
    }
    EngineServices Services() {
        EngineServices s;
        s.permissions = &permissions;
        return s;
    }
    void OpenUrl(const std::optional<std::string>& link) { t->SendMessage("UrlReceiver", "OnOpenUrl", link); }

    // Declared before t, whose construction calls Services() and takes this address.
    FixedPermissions permissions;
    TestEngine t;
    std::vector<std::string> scenesLoaded;
};

}  // namespace quillora::testing
