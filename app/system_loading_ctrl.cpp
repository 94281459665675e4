#include "app/system_loading_ctrl.hpp"

#include <random>

#include "platform/core/engine.hpp"

namespace quillora {

std::optional<std::string> SystemLoadingCtrl::LessonID;
std::optional<std::string> SystemLoadingCtrl::ModuleID;
std::optional<std::string> SystemLoadingCtrl::token;

namespace {
constexpr std::string_view RecordAudio = "android.permission.RECORD_AUDIO";

std::string NewRunName() {
    std::random_device random;
    std::string name;
    for (int i = 0; i < 4; ++i) name += std::to_string(random()) + (i < 3 ? "." : "");
    return name;
}

std::string& RunName() {
    static std::string name = NewRunName();
    return name;
}

int tokenArrivals = 0;
}  // namespace

void SystemLoadingCtrl::Start() {
    StartTask(SenceLoad());
    Permissions& permissions = TheEngine().Permission();
    // The app does not wait for the answer: a refusal only leaves recording silent later.
    if (!permissions.Granted(RecordAudio)) permissions.Request(RecordAudio);
    if (Label* label = AppVersion->GetLabel()) {
        // Built in a new string, not `"v" + …` nor assigned into the label's: GCC 12 at -O3
        // sees an overlapping copy there that cannot happen (its bug 105329), and -Werror would
        // stop the release build.
        std::string version(1, 'v');
        version += Engine::AppVersion();
        label->text = std::move(version);
    }
}

Task<> SystemLoadingCtrl::SenceLoad() {
    co_await WaitSeconds{3};
    // Read after the wait: a link that arrived meanwhile decides.
    TheEngine().LoadScene(HasLesson() ? "LessonSpeak" : "EveryDaySpeak");
}

void SystemLoadingCtrl::TokenArrived() { ++tokenArrivals; }

std::string SystemLoadingCtrl::TokenArrival() {
    if (!token || token->empty()) return {};
    return RunName() + "-" + std::to_string(tokenArrivals);
}

void SystemLoadingCtrl::ResetForTests() {
    LessonID.reset();
    ModuleID.reset();
    token.reset();
    // As a new run of the app.
    RunName() = NewRunName();
    tokenArrivals = 0;
}

}  // namespace quillora
