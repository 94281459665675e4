#pragma once

#include <optional>
#include <string_view>

#include "daily/every_day_sentence_ctrl.hpp"
#include "platform/core/component.hpp"
#include "platform/core/link.hpp"

namespace quillora {

class EveryDaySpeakSound;
class LoadStateView;

// What the daily screen says while the selected day loads and when it could not be loaded
// (the store out of reach, a day without sentences, another failure), over the pages; and the
// covers that keep the sentence audio and the record controls from being used while the page
// in view has no sentence to hear or practise.
class DailyLoadView : public ComponentOf<DailyLoadView> {
public:
    static constexpr std::string_view ComponentName = "DailyLoadView";

    Ref<LoadEveryDaySentence> Loader{this, "Loader"};
    Ref<EveryDaySpeakSound> Sound{this, "Sound"};  // holds the sentence of the page in view
    Ref<LoadStateView> States{this, "States"};
    Ref<Element> PagesCover{this, "PagesCover"};  // over the pages while they hold no day
    // Shown while there is no sentence: each over the control it blocks.
    RefList<Element> NoSentenceCovers{this, "NoSentenceCovers"};

    void Update() override;
    // The covers' tap: it keeps the tap from the control beneath.
    void NothingToDo() {}

    static const char* MessageFor(DayLoadState state);

private:
    std::optional<DayLoadState> shown_;
};

}  // namespace quillora
