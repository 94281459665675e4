#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/core/component.hpp"

namespace quillora {

class FirstHelpUI;

// The guided tour: opens by itself while the first-use marker is missing, holds the current
// step, ends (writing the marker on first use) and starts again on request.
class FirstHelpCtrl : public ComponentOf<FirstHelpCtrl> {
public:
    static constexpr std::string_view ComponentName = "FirstHelpCtrl";

    // The tour panel; hidden when the scene starts.
    Ref<Element> FirstHelpUIObj{this, "FirstHelpUIObj"};
    Ref<FirstHelpUI> MyUI{this, "MyUI"};
    std::int32_t StepNum = 0;
    // The marker is known to exist (found at start or written).
    bool isSave = false;
    // The screen's own marker in the persistent data directory: each screen's tour opens by itself
    // until it has been ended once on that screen.
    std::string MarkerName = LessonMarker;

    static constexpr const char* LessonMarker = "first.txt";
    static constexpr const char* EveryDayMarker = "first_daily.txt";

    void Start() override;
    // Looks for the marker once when the scene starts and opens the tour without it.
    Task<> CheckFirstUse();
    // Starts the tour from its first step.
    void ActiveHelp();
    void EndHelp();
    // True when the step number changed.
    bool NextStep();
    bool LastStep();
    // Writes the marker: one space and a line feed.
    void saveUser();

    // The marker `name` in the persistent data directory.
    static std::filesystem::path MarkerPath(const std::filesystem::path& dataDir,
                                            const std::string& name = LessonMarker);
    int StepCount() const;
};

}  // namespace quillora
