#pragma once

#include <optional>
#include <string>

#include "lesson/lesson_records.hpp"
#include "platform/core/component.hpp"

namespace quillora {

class LessonCtrl;
class LessonUI;

// Fetches the lesson header, then its first module, keeps both records for the scene and hands
// over to the screen builder and the flow controller.
class LessonRoot : public ComponentOf<LessonRoot> {
public:
    static constexpr std::string_view ComponentName = "LessonRoot";

    std::optional<LessonTop> LessonTopInfo;
    std::optional<LessonDetail> LessonInfo;
    LessonCtrl* MyCtrl = nullptr;
    LessonUI* MyUI = nullptr;

    Task LoadLessonInfo(std::string LessonID);
    void GetLessonInfo(std::string LessonID);

    void Remap(const CloneMap& map) override {
        MyCtrl = map(MyCtrl);
        MyUI = map(MyUI);
    }
};

}  // namespace quillora
