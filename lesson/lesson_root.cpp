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

void LessonRoot::Fail(LessonLoadState state, const std::string& cause) {
    LoadState = state;
    TheEngine().Log().Write("lesson not loaded: " + cause);
}

void LessonRoot::Fail(const HttpResponse& reply) {
    // No status at all: the service was never reached.
    if (reply.status == 0) return Fail(LessonLoadState::Offline, reply.error);
    if (reply.status == 401 || reply.status == 403) return Fail(LessonLoadState::NotSignedIn, reply.error);
    if (reply.status == 404) return Fail(LessonLoadState::NotFound, reply.error);
    Fail(LessonLoadState::Failed, reply.error);
}

void LessonRoot::RetryLoad() {
    if (!lastLessonId_ || LoadState == LessonLoadState::Loading || LoadState == LessonLoadState::Loaded)
        return;
    StartTask(LoadLessonInfo(*lastLessonId_));
}

Task LessonRoot::LoadLessonInfo(std::string LessonID) {
    lastLessonId_ = LessonID;
    LoadState = LessonLoadState::Loading;
    const std::string base = SystemSetting::ApiLinkUrl.value_or("");
    // Identifiers from a link or a reply go into the path as one encoded segment, so they can
    // only ever name a lesson, never another resource.
    const std::string headerUrl = base + "Lesson/" + EncodePathSegment(LessonID);
    const HttpHeaders headers = {{"X-HTTP-Method-Override", "GET"},
                                 {"Authorization", "Bearer " + SystemLoadingCtrl::token.value_or("")}};

    const HttpResponse header = co_await TheEngine().Http().Get(headerUrl, headers);
    if (header.Failed()) co_return Fail(header);
    LessonTop top;
    if (!ReadJson(header.Text(), top))
        co_return Fail(LessonLoadState::Failed, "the lesson reply is not a lesson");
    LessonTopInfo = std::move(top);

    if (!LessonTopInfo->data || !LessonTopInfo->data->modules || LessonTopInfo->data->modules->empty())
        co_return Fail(LessonLoadState::NotFound, "the lesson has no module");
    const std::string moduleId = LessonTopInfo->data->modules->front().id.value_or("");
    SystemLoadingCtrl::ModuleID = moduleId;

    const HttpResponse module =
        co_await TheEngine().Http().Get(base + "LessonModule/" + EncodePathSegment(moduleId), headers);
    if (module.Failed()) co_return Fail(module);
    LessonDetail detail;
    if (!ReadJson(module.Text(), detail))
        co_return Fail(LessonLoadState::Failed, "the module reply is not a module");
    LessonInfo = std::move(detail);
    LoadState = LessonLoadState::Loaded;

    if (MyUI != nullptr) MyUI->GenUI();
    if (MyCtrl != nullptr) MyCtrl->SetOptionUI();
}

void LessonRoot::GetLessonInfo(std::string LessonID) { StartTask(LoadLessonInfo(std::move(LessonID))); }

}  // namespace quillora
