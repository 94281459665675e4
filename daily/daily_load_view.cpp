/*
 * Polls the loader's state and turns it into what the daily screen shows. The page cover and its
 * message change only when the state does, with shown_ holding the last state handled. The covers
 * over the sentence controls are set on each update instead, because the sentence in view can
 * change while the state stays Loaded.
 */
#include "daily/daily_load_view.hpp"

#include "daily/every_day_speak_sound.hpp"
#include "platform/core/element.hpp"
#include "ui/load_states.hpp"

namespace quillora {

const char* DailyLoadView::MessageFor(DayLoadState state) {
    switch (state) {
        case DayLoadState::Offline:
            return "無法連線到每日一句，請檢查網路後再試一次";
        case DayLoadState::NoSentences:
            return "這一天沒有句子，請選擇其他日期";
        case DayLoadState::Failed:
            return "句子載入失敗，請再試一次";
        case DayLoadState::Loading:
        case DayLoadState::Loaded:
            break;
    }
    return "";
}

void DailyLoadView::Update() {
    const DayLoadState state = Loader->LoadState;
    // shown_ starts empty, and an empty optional is unequal to any state, so the first update sets
    // the view.
    if (shown_ != state) {
        shown_ = state;
        PagesCover->SetShown(state != DayLoadState::Loaded);
        if (state == DayLoadState::Loaded) {
            States->ShowLoaded();
        } else if (state == DayLoadState::Loading) {
            States->ShowLoading();
        } else {
            // Another day is what helps a day without sentences; the calendar button offers it.
            States->ShowFailure(MessageFor(state), state == DayLoadState::NoSentences
                                                       ? LoadStateView::Offer::Nothing
                                                       : LoadStateView::Offer::Retry);
        }
    }
    const bool sentence = state == DayLoadState::Loaded && !Sound->NowSentenceEn.empty();
    for (Element* cover : NoSentenceCovers) cover->SetShown(!sentence);
}

}  // namespace quillora
