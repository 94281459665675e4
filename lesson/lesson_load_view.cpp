#include "lesson/lesson_load_view.hpp"

#include "platform/core/element.hpp"

namespace quillora {

const char* LessonLoadView::MessageFor(LessonLoadState state) {
    switch (state) {
        case LessonLoadState::NotStarted:
            return "沒有指定課程，請從課程連結開啟";
        case LessonLoadState::Offline:
            return "無法連線到課程服務，請檢查網路後再試一次";
        case LessonLoadState::NotSignedIn:
            return "登入已失效，請從課程連結重新開啟";
        case LessonLoadState::NotFound:
            return "找不到這個課程";
        case LessonLoadState::Failed:
            return "課程載入失敗，請再試一次";
        case LessonLoadState::Loading:
        case LessonLoadState::Loaded:
            break;
    }
    return "";
}

void LessonLoadView::Update() {
    const LessonLoadState state = MyRoot->LoadState;
    if (shown_ == state) return;
    shown_ = state;
    const bool loading = state == LessonLoadState::Loading;
    const bool loaded = state == LessonLoadState::Loaded;
    LoadingObj->SetShown(loading);
    Cover->SetShown(!loaded);
    FailedObj->SetShown(!loading && !loaded);
    if (Label* label = FailedText->GetLabel()) label->text = MessageFor(state);
    // Without a lesson named there is nothing to try again; a lesson that was not signed in
    // needs a new link, but trying again does no harm (the token may have been renewed).
    RetryBtn->SetShown(state != LessonLoadState::NotStarted);
}

}  // namespace quillora
