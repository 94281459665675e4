#pragma once

#include <optional>
#include <string>

#include "lesson/lesson_records.hpp"
#include "platform/core/component.hpp"

namespace quillora {

class LessonCtrl;
class LessonUI;
struct HttpResponse;

// Where the lesson's load stands, for the screen to say so.
enum class LessonLoadState { NotStarted, Loading, Loaded, Offline, NotSignedIn, NotFound, Failed };

// Fetches the lesson header, then its first module, keeps both records for the scene and hands
// over to the screen builder and the flow controller.
class LessonRoot : public ComponentOf<LessonRoot> {
public:
    static constexpr std::string_view ComponentName = "LessonRoot";

    std::optional<LessonTop> LessonTopInfo;
    std::optional<LessonDetail> LessonInfo;
    LessonCtrl* MyCtrl = nullptr;
    LessonUI* MyUI = nullptr;

    LessonLoadState LoadState = LessonLoadState::NotStarted;

    Task LoadLessonInfo(std::string LessonID);
    void GetLessonInfo(std::string LessonID);
    // Runs the last load again after it failed (the failure panel's retry control).
    void RetryLoad();

    void Remap(const CloneMap& map) override {
        MyCtrl = map(MyCtrl);
        MyUI = map(MyUI);
    }

private:
    // Ends a load that did not make it, with one log line naming the cause (never the token).
    void Fail(LessonLoadState state, const std::string& cause);
    void Fail(const HttpResponse& reply);
    std::optional<std::string> lastLessonId_;
};

}  // namespace quillora
