#pragma once

#include <optional>
#include <string>

#include "app/modes.hpp"
#include "platform/core/component.hpp"

namespace quillora {

// Holds the run mode and the three service base addresses for the whole process, fills them
// in one frame after it starts, and sets the frame rate.
class SystemSetting : public ComponentOf<SystemSetting> {
public:
    static constexpr std::string_view ComponentName = "SystemSetting";

    // As the build names it; Mode() is what the app acts on.
    static std::optional<std::string> exeMode;
    static std::optional<std::string> ApiLinkUrl;
    static std::optional<std::string> SentenceLinkUrl;
    static std::optional<std::string> ERSUrl;

    // The run mode, once set; none for a name the app does not know.
    static std::optional<RunMode> Mode();

    void Start() override;
    Task<> startSet();

    // Back to "unset", as at process start (tests).
    static void ResetForTests();
};

}  // namespace quillora
