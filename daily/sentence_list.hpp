#pragma once

#include <string>

#include "platform/core/component.hpp"

namespace quillora {

class LoadEveryDaySentence;
class SpeakUIMask;

// The calendar's list of the loaded day's five English sentences, which slides open over the
// calendar and shut again. Its rows are the component's own children 1, 3, 5, 7 and 9; the
// first child of each row holds the text.
class SentenceListRoot : public ComponentOf<SentenceListRoot> {
public:
    static constexpr std::string_view ComponentName = "SentenceListRoot";
    static constexpr std::size_t RowCount = 5;

    // The panel's place and size shut and open (sizes of width 0 keep the anchored width).
    static constexpr Vec2 ShutPos{0, -839.825f};
    static constexpr Vec2 OpenPos{0, -221};
    static constexpr Vec2 ShutSize{0, 440.35f};
    static constexpr Vec2 OpenSize{0, 1060};

    // The rows' texts, collected from the list's children as it was built.
    RefList<Element> ListTextObj{this, "ListTextObj"};
    Ref<LoadEveryDaySentence> SentenceMgn{this, "SentenceMgn"};
    Ref<Element> SentenceListBG{this, "SentenceListBG"};
    std::string UpIcon;    // the button's picture while the list is shut
    std::string DownIcon;  // and while it is open
    Ref<Element> Ctrlbtn{this, "Ctrlbtn"};
    Ref<SpeakUIMask> CallMask{this, "CallMask"};

    void Start() override;
    void SetShowText();
    void ListCtrl();

private:
    // The rows, as the list was built; the list may be asked to fill before its first frame.
    bool CollectRows();
};

// One run of the list's open or shut movement: position and size glide together, the
// button's picture and the masks change at the end.
class SentenceListAni : public ComponentOf<SentenceListAni> {
public:
    static constexpr std::string_view ComponentName = "SentenceListAni";

    Vec2 StartPos{};
    Vec2 EndPos{};
    float Speed = 10;
    Vec2 StartSize{};
    Vec2 EndSize{};
    std::string nowIcon;
    Ref<Element> Ctrlbtn{this, "Ctrlbtn"};
    Ref<SpeakUIMask> CallMask{this, "CallMask"};
    bool RemoveMask = false;

    void Start() override;
    void Update() override;
    void SetValues(Vec2 startpos, Vec2 endpos, Vec2 startsize, Vec2 endsize, bool removemask);
};

}  // namespace quillora
