#include "lesson/lesson_screen.hpp"

#include "lesson/lesson_load_view.hpp"
#include "lesson/lesson_root.hpp"
#include "lesson/lesson_sentence_btn.hpp"
#include "lesson/lesson_slow_reading.hpp"
#include "lesson/lesson_translation_toggle.hpp"
#include "lesson/lesson_ui.hpp"
#include "lesson/option_widgets.hpp"
#include "lesson/own_line_badge.hpp"
#include "lesson/sentence_row_keys.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/scroll_view.hpp"
#include "ui/controls.hpp"
#include "ui/kit.hpp"
#include "ui/load_states.hpp"
#include "ui/picture_cycle.hpp"
#include "ui/scroll_indicator.hpp"
#include "ui/style.hpp"

namespace quillora {

using lesson_screen::BottomPanelHeight;
using lesson_screen::IntroLeft;
using lesson_screen::KindCountRight;
using lesson_screen::KindCountWidth;
using lesson_screen::KindTitleHeight;
using lesson_screen::ListHeight;
using lesson_screen::ListTop;
using lesson_screen::TitleBarHeight;

namespace {

struct RowTemplate {
    Element& row;
    Element& text;
};

RowTemplate BuildSentenceRow(Element& list, LessonUI& ui) {
    Element& row = list.AddChild("LessonSentenceObj");
    row.AddImage("", style::RowPlain).cornerRadius = 16;
    VerticalStack& stack = row.AddVerticalStack();
    stack.paddingTop = 20;
    stack.paddingBottom = 20;
    stack.paddingLeft = 28;
    // Room at the right for the score mark of a practised sentence.
    stack.paddingRight = 100;
    stack.spacing = 6;
    stack.minHeight = style::TouchTarget;
    Element& name = row.AddChild("SpeakerName");
    Label& nameLabel = name.AddLabel("", style::SmallFont, style::BrandDeep);
    nameLabel.bold = true;
    nameLabel.autoHeight = true;
    // In role-play the learner's own lines carry a badge at the end of the speaker's name.
    Element& badge = kit::Place(name, "OwnLineBadge", {1, 0.5f}, {64, 36});
    badge.AddImage("", style::Record).cornerRadius = 18;
    kit::Text(kit::Fill(badge, "OwnLineBadgeText"), "你", style::CaptionFont, style::White, TextAlign::Center)
        .bold = true;
    badge.Hide();
    Element& sentence = row.AddChild("SentenceText");
    Label& text = sentence.AddLabel("", style::BodyFont, style::RowPlainText);
    text.autoHeight = true;

    // The sentence's Chinese, smaller and fainter, while the list shows translations.
    Element& translation = row.AddChild("TranslationText");
    Color translationColor = style::RowPlainText;
    translationColor.a = style::TranslationAlpha;
    translation.AddLabel("", style::SmallFont, translationColor).autoHeight = true;
    translation.Hide();
    // Under the sentence, only while its audio could not be had; a tap on the row tries again.
    Element& failed = row.AddChild("AudioFailedMark");
    failed.SetSizeDelta({0, 40});
    kit::Place(failed, "AudioFailedIcon", {0, 0.5f}, {36, 36}).AddImage(style::picture::Retry, style::White);
    Element& failedText = kit::Fill(failed, "AudioFailedText");
    failedText.SetSizeDelta({-48, 0});
    failedText.SetAnchoredPosition({24, 0});
    kit::Text(failedText, "音訊載入失敗，點一下重試", style::CaptionFont, style::Record);
    failed.Hide();
    row.AddSoundSource();
    auto& parts = row.AddComponent<SentenceRowParts>();
    parts.Translation = &translation;
    parts.AudioFailedMark = &failed;
    row.AddComponent<OwnLineBadge>().Badge = badge;
    auto& forward = row.AddComponent<LessonAudioPlay>();
    forward.MyUI = ui;
    row.OnTap(forward, &LessonAudioPlay::AudioPlay, "AudioPlay");
    return {row, sentence};
}

// A mask over the bottom area: shown, it takes the taps of the controls beneath.
Element& BottomMask(Element& root, std::string name) {
    Element& mask = kit::BottomBand(root, std::move(name), 0, BottomPanelHeight);
    mask.SetRaycastTarget(true);
    mask.Hide();
    return mask;
}

}  // namespace

LessonCore BuildLessonCore(Element& root) {
    auto& lessonRoot = kit::Place(root, "LessonRoot", {0, 0}, {0, 0}).AddComponent<LessonRoot>();
    auto& ctrl = kit::Place(root, "LessonCtrl", {0, 0}, {0, 0}).AddComponent<LessonCtrl>();
    auto& ui = kit::Place(root, "LessonUI", {0, 0}, {0, 0}).AddComponent<LessonUI>();
    lessonRoot.MyCtrl = ctrl;
    lessonRoot.MyUI = ui;
    ctrl.MyRoot = lessonRoot;
    ctrl.MyUI = ui;
    ui.MyRoot = lessonRoot;
    return {lessonRoot, ctrl, ui};
}

LessonScreenPart BuildLessonScreen(Engine&, Element& root, const LessonCore& lesson) {
    LessonUI& ui = lesson.ui;
    LessonCtrl& ctrl = lesson.ctrl;

    // At the right end of the title bar: the 中 toggle of the rows' translations.
    Element& translationBtn =
        ui::CaptionDiscButton(root, "LessonTranslationBtn", "中", {1, 1}, {-4, 0},
                              {.touch = {lesson_screen::TranslationToggleWidth, TitleBarHeight},
                               .disc = 60,
                               .icon = 30,
                               .fill = style::ToggleOff},
                              style::ToggleOffText);
    auto& translations = translationBtn.AddComponent<LessonTranslationToggle>();
    translations.MyUI = ui;
    translations.Button = translationBtn;
    translationBtn.OnTap(translations, &LessonTranslationToggle::Toggle, "ToggleTranslations");
    translationBtn.Hide();

    // Under the title bar: a hint until a practice kind is chosen, then that kind's title.
    Element& intro = kit::TopBand(root, "LessonIntro", TitleBarHeight, KindTitleHeight);
    // Centred in the room the openers (audio, video, vocabulary) leave at the band's left.
    Element& introText = kit::Fill(intro, "LessonIntroText");
    introText.SetSizeDelta({-(IntroLeft + 12), 0});
    introText.SetAnchoredPosition({(IntroLeft - 12) / 2, 0});
    kit::Text(introText, "點選句子聆聽示範發音", style::SmallFont, style::InkSoft, TextAlign::Center);
    Element& kindTitle = kit::TopBand(root, "LessonTitle", TitleBarHeight, KindTitleHeight);
    kindTitle.AddImage("", style::Surface);
    // Between the openers and the count of practised sentences: a long character's name makes
    // the title smaller, then two lines, rather than run under either.
    Element& kindLabel = kit::Fill(kindTitle, "LessonTitleText");
    constexpr float titleLeft = IntroLeft + 8;
    constexpr float titleRight = KindCountRight + KindCountWidth + 8;
    kindLabel.SetSizeDelta({-(titleLeft + titleRight), 0});
    kindLabel.SetAnchoredPosition({(titleLeft - titleRight) / 2, 0});
    Label& kindText = kit::Text(kindLabel, "", style::BodyFont, style::BrandDeep, TextAlign::Center);
    kindText.bold = true;
    kindText.shrinkToFit = 0.7f;
    kindTitle.Hide();
    ui.LessonTitle = kindTitle;

    // The sentence list: a window 670 units high that clips the scrolling container.
    Element& sentenceRoot = kit::TopBand(root, "LessonSentenceRoot", ListTop, ListHeight);
    ui.LessonSentenceRoot = sentenceRoot;
    Element& window = kit::Fill(sentenceRoot, "LessonSentenceWindow");
    window.SetSizeDelta({-32, 0});
    window.AddImage("", style::Surface).cornerRadius = 24;
    window.SetClipsChildren(true);
    Element& list = kit::TopBand(window, "LessonSentenceListObj", 0, 0);
    list.AddVerticalStack();
    auto& scroll = window.AddComponent<ScrollView>();
    scroll.Content = list;
    ui.LessonSentenceListObj = list;
    const RowTemplate row = BuildSentenceRow(list, ui);
    ui.LessonSentenceObj = row.row;
    // ↑/↓, Space and Enter tap the rows; the list's mask blocks them as it blocks fingers.
    auto& rowKeys = ctrl.Owner().AddComponent<SentenceRowKeys>();
    rowKeys.Ctrl = ctrl;
    rowKeys.UI = ui;
    Element& line = list.AddChild("LessonLineObj");
    line.SetSizeDelta({0, 2});
    line.AddImage("", style::Divider);
    ui.LessonLineObj = line;
    // Until the rows are made from them (a lesson that never comes shows no empty row).
    row.row.Hide();
    line.Hide();
    Element& indicator = kit::Place(window, "LessonSentenceScroll", {1, 1}, {6, 48}, {-6, -16});
    indicator.AddImage("", style::Brand).cornerRadius = 3;
    auto& follow = indicator.AddComponent<ScrollIndicator>();
    follow.Content = list;
    follow.Window = window;

    // While the lesson loads, and when it could not be loaded, the window says so.
    LoadStateView& states = ui::BuildLoadStates(window, "Lesson", "課文載入中…");
    states.RetryBtn->OnTap(lesson.root, &LessonRoot::RetryLoad, "RetryLoad");
    // Where only a new link would help: the sentence of the day, which needs none (the scene
    // binds its tap).
    Element& otherWay = ui::TextButton(*states.FailedObj, "LessonLoadEveryDayBtn", "改練每日一句",
                                       {style::BrandDeep, style::White});
    otherWay.SetAnchors({0.5f, 0}, {0.5f, 0});
    otherWay.SetPivot({0.5f, 0});
    otherWay.SetSizeDelta({300, style::TouchTarget});
    otherWay.SetAnchoredPosition({0, 24});
    otherWay.Hide();
    states.OtherBtn = &otherWay;

    // The bottom area: option menu A, or the practice panel of the chosen kind.
    Element& bottom = kit::BottomBand(root, "BottomArea", 0, BottomPanelHeight);

    // The practice panels' roots; their contents are built with the practice panels.
    Element& singleRoot = kit::Fill(bottom, "SingleRecordUIRoot");
    singleRoot.Hide();
    ui.SingleRecordUIRoot = singleRoot;
    ctrl.SingleRecordUI = singleRoot;
    Element& storyRoot = kit::Fill(bottom, "StoryRecordUIRoot");
    // Opaque and taking taps: the single panel, shown by a row tap, may lie beneath it.
    storyRoot.AddImage("", style::Background);
    storyRoot.SetRaycastTarget(true);
    storyRoot.Hide();
    ui.StoryRecordUIRoot = storyRoot;

    // Option menu A lies above the practice panels: a row tapped before a kind is chosen shows
    // the single panel, which must not poke through the menu.
    Element& menuA = kit::Fill(bottom, "OptionMenuA");
    menuA.AddImage("", style::Background);
    menuA.SetRaycastTarget(true);
    Element& menuCard = kit::Place(menuA, "OptionMenuACard", {0.5f, 0.5f}, {680, BottomPanelHeight - 24});
    menuCard.AddImage("", style::Surface).cornerRadius = 28;
    VerticalStack& menuStack = menuCard.AddVerticalStack();
    menuStack.fitHeight = false;
    menuStack.paddingTop = 16;
    menuStack.paddingLeft = 32;
    menuStack.paddingRight = 32;
    menuStack.spacing = 12;
    Element& heading = menuCard.AddChild("OptionMenuAHeading");
    heading.SetSizeDelta({0, 40});
    kit::Text(heading, "選擇練習方式", style::SmallFont, style::InkSoft, TextAlign::Center);
    Element& single =
        ui::TextButton(menuCard, "SetSingleUIBtn", "單句練習", {style::BrandDeep, style::White});
    single.OnTap(ui, &LessonUI::SetSingleUI, "SetSingleUI");
    Element& story = ui::TextButton(menuCard, "SetStoryUIBtn", "全篇跟讀", {style::BrandDeep, style::White});
    story.OnTap(ui, &LessonUI::SetStoryUI, "SetStoryUI");
    Element& rolePlay =
        ui::TextButton(menuCard, "OptionCharactorBtn", "角色扮演", {style::Ink, style::White});
    rolePlay.OnTap(ui, &LessonUI::OptionMenuBOn, "OptionMenuBOn");
    ui.OptionMenuA = menuA;
    ui.OptionCharactorBtn = rolePlay;
    ctrl.OptionCharactorBtn = &rolePlay;
    auto& width = menuA.AddComponent<AutoOptionWidth>();
    width.TargetObj = menuCard;
    width.ScreenRatio = 40;

    // The practice choices take no taps until the lesson is there.
    Element& cover = kit::Fill(bottom, "LessonLoadCover");
    cover.AddImage("", style::LoadCover);
    cover.SetRaycastTarget(true);
    auto& loadView = kit::Place(root, "LessonLoadView", {0, 0}, {0, 0}).AddComponent<LessonLoadView>();
    loadView.MyRoot = lesson.root;
    loadView.States = states;
    loadView.Cover = cover;
    loadView.Hint = &intro;

    // Masks: shown, they lie above the controls and take their taps.
    auto& masks = kit::Place(root, "LessonUIMaskRoot", {0, 0}, {0, 0}).AddComponent<LessonUIMaskRoot>();
    Element& sentenceMask = kit::TopBand(root, "SentenseMask", ListTop, ListHeight);
    sentenceMask.SetRaycastTarget(true);
    sentenceMask.AddImage("", style::ListMask).cornerRadius = 24;
    sentenceMask.Hide();
    masks.SentenseMask = sentenceMask;
    masks.SoundbtnMask = BottomMask(root, "SoundbtnMask");
    masks.RecordbtnMask = BottomMask(root, "RecordbtnMask");

    auto& slow = kit::Place(root, "LessonSlowReading", {0, 0}, {0, 0}).AddComponent<LessonSlowReading>();
    ui.SlowReading = &slow;
    return {kindTitle, row.row, row.text, singleRoot, storyRoot, masks, translations, slow, otherWay};
}

void BuildCharacterMenu(Engine& engine, Element& root, const LessonCore& lesson) {
    LessonUI& ui = lesson.ui;
    // Over everything; its first child slides.
    Element& menuB = kit::Fill(root, "OptionMenuB");
    menuB.SetRaycastTarget(true);
    menuB.AddImage("", style::MenuBackdrop);
    Element& slide = kit::Fill(menuB, "OptionMenuBPanel");
    slide.AddImage("", style::Background);
    Element& slideTitle = kit::TopBand(slide, "OptionMenuBTitle", 0, TitleBarHeight);
    slideTitle.AddImage("", style::BrandDeep);
    kit::Text(slideTitle, "選擇你的角色", style::TitleFont, style::White, TextAlign::Center).bold = true;
    Element& grid = kit::TopBand(slide, "OptionMenuBList", TitleBarHeight + 40, 600);
    GridLayout& g = grid.AddGridLayout();
    g.columns = 1;
    g.cellSize = {engine.LayoutWidth() - 96, style::TouchTarget + 16};
    g.spacing = {0, 20};
    g.paddingLeft = 48;
    Element& charBtn = ui::TextButton(grid, "OptionMenuBBtnObj", "", {style::Surface, style::Ink});
    auto& character = charBtn.AddComponent<theCharactorBtn>();
    character.MyNameObj = charBtn.Child(0);
    character.MyCtrl = lesson.ctrl;
    charBtn.OnTap(ui, &LessonUI::SetConversationUI, &charBtn.Child(0), "SetConversationUI");
    ui.OptionMenuBBtnObj = charBtn;
    lesson.ctrl.OptionMenuBBtnObj = &charBtn;
    Element& back = ui::TextButton(slide, "OptionMenuBOffBtn", "返回");
    back.SetAnchors({0, 0}, {1, 0});
    back.SetPivot({0.5f, 0});
    back.SetSizeDelta({-96, style::TouchTarget + 8});
    back.SetAnchoredPosition({0, 48});
    back.OnTap(ui, &LessonUI::OptionMenuBOff, "OptionMenuBOff");
    back.BindKey(Key::Escape);
    ui.OptionMenuB = menuB;
    menuB.Hide();
}

}  // namespace quillora
