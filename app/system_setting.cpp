/*
 * Publishes the run mode and service addresses in statics shared by the whole process. Start
 * launches a task that fills them a frame later, so until the first such task has run, readers
 * find them empty.
 */
#include "app/system_setting.hpp"

#include "app/endpoints.hpp"
#include "platform/core/engine.hpp"

namespace quillora {

std::optional<std::string> SystemSetting::exeMode;
std::optional<std::string> SystemSetting::ApiLinkUrl;
std::optional<std::string> SystemSetting::SentenceLinkUrl;
std::optional<std::string> SystemSetting::ERSUrl;

std::optional<RunMode> SystemSetting::Mode() {
    if (!exeMode) return std::nullopt;
    return RunModeFrom(*exeMode);
}

void SystemSetting::Start() {
    TheEngine().SetTargetFrameRate(30);
    StartTask(startSet());
}

Task<> SystemSetting::startSet() {
    co_await NextFrame{};
    const Endpoints endpoints = Endpoints::Current();
    // Set before the test below, because Mode() reads it.
    exeMode = endpoints.runMode;
    // With an unknown name exeMode still keeps the text, but the addresses stay as they were.
    if (Mode().has_value()) {
        // Both run modes talk to the same services; "beta" only adds the detailed daily result.
        ApiLinkUrl = endpoints.apiUrl;
        SentenceLinkUrl = endpoints.sentenceUrl;
        ERSUrl = endpoints.ersUrl;
    }
}

void SystemSetting::ResetForTests() {
    exeMode.reset();
    ApiLinkUrl.reset();
    SentenceLinkUrl.reset();
    ERSUrl.reset();
}

}  // namespace quillora
