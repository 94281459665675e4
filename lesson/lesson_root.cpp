#include "lesson/lesson_root.hpp"

#include "app/system_loading_ctrl.hpp"
#include "app/system_setting.hpp"
#include "lesson/lesson_ctrl.hpp"
#include "lesson/lesson_ui.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/url_text.hpp"
#include "platform/http/http.hpp"
#include "platform/json/json_record.hpp"

namespace quillora {

Task LessonRoot::LoadLessonInfo(std::string LessonID) {
    const std::string base = SystemSetting::ApiLinkUrl.value_or("");
    // Identifiers from a link or a reply go into the path as one encoded segment, so they can
    // only ever name a lesson, never another resource.
    const std::string headerUrl = base + "Lesson/" + EncodePathSegment(LessonID);
    const HttpHeaders headers = {{"X-HTTP-Method-Override", "GET"},
                                 {"Authorization", "Bearer " + SystemLoadingCtrl::token.value_or("")}};

    const HttpResponse header = co_await TheEngine().Http().Get(headerUrl, headers);
    if (header.Failed()) co_return;
    LessonTop top;
    if (!ReadJson(header.Text(), top)) co_return;
    LessonTopInfo = std::move(top);

    if (!LessonTopInfo->data || !LessonTopInfo->data->modules || LessonTopInfo->data->modules->empty())
        co_return;
    const std::string moduleId = LessonTopInfo->data->modules->front().id.value_or("");
    SystemLoadingCtrl::ModuleID = moduleId;

    const HttpResponse module =
        co_await TheEngine().Http().Get(base + "LessonModule/" + EncodePathSegment(moduleId), headers);
    if (module.Failed()) co_return;
    LessonDetail detail;
    if (!ReadJson(module.Text(), detail)) co_return;
    LessonInfo = std::move(detail);

    if (MyUI != nullptr) MyUI->GenUI();
    if (MyCtrl != nullptr) MyCtrl->SetOptionUI();
}

void LessonRoot::GetLessonInfo(std::string LessonID) { StartTask(LoadLessonInfo(std::move(LessonID))); }

}  // namespace quillora
