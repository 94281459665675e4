#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "daily/daily_records.hpp"
#include "platform/core/component.hpp"

namespace quillora {

// One sentence page: the English sentence, and a language button that shows the Traditional
// Chinese translation instead and back. While the record panel is open or moving (the pages'
// container away from its rest position) the page shows English and hides the button.
class EveryDaySentencesPage : public ComponentOf<EveryDaySentencesPage> {
public:
    static constexpr std::string_view ComponentName = "EveryDaySentencesPage";
    // The container's anchored y while the record panel is shut and still.
    static constexpr float RestY = -530;
    // The Chinese view breaks after every run of this many UTF-16 units.
    static constexpr std::size_t ChineseRun = 15;

    Ref<Element> MyText{this, "MyText"};
    std::optional<SpeakSentence> MyData;
    // The pages' container, which the record panel slides away from its rest.
    Ref<Element> EveryDaySentencesRoot{this, "EveryDaySentencesRoot"};
    Ref<Element> Mybtn{this, "Mybtn"};
    std::string EnBtn;   // the button's picture while Chinese is shown
    std::string ChtBtn;  // the button's picture while English is shown

    void Start() override;
    void Update() override;
    // The page's sentence of a new day; null for a day with fewer sentences: the page is empty.
    void SetMysentence(const SpeakSentence* NowData);
    void EntoCht();
    bool ShowsEnglish() const { return isEn; }

    // The translation cut into runs of 15 UTF-16 units, each followed by a blank except the
    // last (which may be empty). A character outside the basic plane (two units) is never cut
    // in half: a run that has no room for it ends one unit early.
    static std::string ChineseRuns(std::string_view textCht);

private:
    void SetText(const std::string& text);
    void SetButton(const std::string& picture);
    bool isEn = true;
};

}  // namespace quillora
