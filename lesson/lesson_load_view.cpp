/*
 * Looks at the lesson root's load state on each update and, when it differs from the one last
 * shown, sets the cover, the hint and the load-state view to match.
 */
#include "lesson/lesson_load_view.hpp"

#include "platform/core/element.hpp"
#include "ui/load_states.hpp"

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

bool LessonLoadView::RetryHelps(LessonLoadState state) {
    return state != LessonLoadState::NotStarted && state != LessonLoadState::NotSignedIn;
}

void LessonLoadView::Update() {
    const LessonLoadState state = MyRoot->LoadState;
    // shown_ is empty at first, so the first update matches no state and sets everything once.
    if (shown_ == state) return;
    shown_ = state;
    Cover->SetShown(state != LessonLoadState::Loaded);
    if (Hint) Hint->SetShown(state == LessonLoadState::Loading || state == LessonLoadState::Loaded);
    if (state == LessonLoadState::Loaded) return States->ShowLoaded();
    if (state == LessonLoadState::Loading) return States->ShowLoading();
    // Loading and Loaded have returned by now, so MessageFor gives a real text here and not the
    // empty one.
    States->ShowFailure(MessageFor(state),
                        RetryHelps(state) ? LoadStateView::Offer::Retry : LoadStateView::Offer::Other);
}

}  // namespace quillora
