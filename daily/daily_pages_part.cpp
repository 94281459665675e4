#include <string>

#include "daily/call_canlendar_btn.hpp"
#include "daily/daily_progress.hpp"
#include "daily/daily_screen.hpp"
#include "daily/day_indicators.hpp"
#include "daily/every_day_sentence_ctrl.hpp"
#include "daily/every_day_sentences_page.hpp"
#include "daily/sentence_slider.hpp"
#include "daily/speak_ui_mask.hpp"
#include "platform/core/engine.hpp"
#include "ui/controls.hpp"
#include "ui/kit.hpp"
#include "ui/load_states.hpp"
#include "ui/style.hpp"

namespace quillora {

namespace {

constexpr float PagesHeight = 560;
// The container's anchored y is measured from a point 100 units below its top: at rest (y
// −530) the pages begin 430 units below the screen's top, slid up (y −228) just under the
// title bar.
constexpr float PagesPivotY = 1 - 100 / PagesHeight;
// Wide enough for fifteen Chinese characters, the length of a run in the Chinese view.
constexpr float SentenceFont = 40;

void BuildPage(Element& pageRoot, std::size_t index, float width, Element& sentencesRoot,
               LoadEveryDaySentence& loader) {
    Element& page = pageRoot.AddChild("SentenceUIObj" + std::to_string(index));
    page.SetAnchors({0, 0}, {0, 1});
    page.SetPivot({0, 0.5f});
    page.SetSizeDelta({width, 0});
    page.SetAnchoredPosition({width * static_cast<float>(index), 0});
    auto& ui = page.AddComponent<EveryDaySentencesPage>();
    ui.EveryDaySentencesRoot = sentencesRoot;
    ui.EnBtn = "lang_zh";   // Chinese shown: the switch lights 中
    ui.ChtBtn = "lang_en";  // English shown: the switch lights EN

    Element& card = kit::Fill(page, "SentenceCard");
    card.SetSizeDelta({-48, 0});
    card.AddImage("", style::Surface).cornerRadius = 32;

    Element& number = kit::Place(card, "SentenceNumber", {0, 1}, {240, 40}, {32, -28});
    kit::Text(number, "第 " + std::to_string(index + 1) + " 句", style::CaptionFont, style::BrandDeep).bold =
        true;

    Element& text = kit::Place(card, "MyText", {0.5f, 1}, {width - 48 - 56, 300}, {0, -84});
    Label& label = kit::Text(text, "", SentenceFont, style::Ink, TextAlign::Center);
    label.lineSpacing = 1.35f;
    ui.MyText = text;

    // Under the sentence, once that day's sentence was practised: its last kept score.
    Element& last = kit::Place(card, "DailyLastScore", {0.5f, 1}, {220, 44}, {0, -392});
    last.AddImage("", style::Brand).cornerRadius = 22;
    Element& lastText = kit::Fill(last, "DailyLastScoreText");
    kit::Text(lastText, "", style::CaptionFont, style::White, TextAlign::Center).bold = true;
    last.Hide();
    auto& lastScore = page.AddComponent<DailyLastScore>();
    lastScore.Page = ui;
    lastScore.Days = loader;
    lastScore.Mark = last;
    lastScore.MarkText = lastText;

    Element& button = ui::PictureButton(card, "Mybtn", ui.ChtBtn.c_str(), {0.5f, 0}, {128, 64}, {0, 52});
    button.OnTap(ui, &EveryDaySentencesPage::EntoCht, "EntoCht");
    button.Hide();
    ui.Mybtn = button;
}

CallCanlendarBtn& BuildCalendarButton(Element& root, EveryDaySentenceCtrl& ctrl) {
    ui::IconCaptionLook look;
    look.fill = style::BrandDeep;
    look.cornerRadius = style::TouchTarget / 2;
    look.icon = {{0, 0.5f}, {52, 52}, {36, 0}};
    look.caption = {{1, 0.5f}, {250, 60}, {-30, 0}};
    look.fontSize = style::SmallFont;
    look.text = style::White;
    look.align = TextAlign::Center;
    Element& button =
        ui::IconCaptionButton(root, "CallCanlendarBtn", {{0.5f, 1}, {360, style::TouchTarget}, {0, -274}},
                              "calendar", "CallCanlendarIcon", "選擇其他日期", look);
    auto& call = button.AddComponent<CallCanlendarBtn>();
    call.SentenceCtrl = ctrl;
    button.OnTap(call, &CallCanlendarBtn::clickAction, "clickAction");
    return call;
}

}  // namespace

DailyCore BuildDailyCore(Element& root) {
    auto& loader =
        kit::Place(root, "LoadEveryDaySentence", {0, 0}, {0, 0}).AddComponent<LoadEveryDaySentence>();
    auto& ctrl =
        kit::Place(root, "EveryDaySentenceCtrl", {0, 0}, {0, 0}).AddComponent<EveryDaySentenceCtrl>();
    ctrl.LoadMgn = loader;
    return {loader, ctrl};
}

DailyPagesPart BuildDailyPages(Element& root, const DailyCore& core) {
    const float width = root.TheEngine().LayoutWidth();
    auto& masks = kit::Place(root, "SpeakUIMask", {0, 0}, {0, 0}).AddComponent<SpeakUIMask>();

    // Above the pages the day and the calendar button, under them a hint.
    Element& caption = kit::Place(root, "DayCaption", {0.5f, 1}, {width - 64, 56}, {0, -150});
    kit::Text(caption, "", 36, style::Ink, TextAlign::Center).bold = true;
    caption.AddComponent<DayCaption>().Sentences = core.loader;

    Element& hint = kit::Place(root, "SliderHintText", {0.5f, 1}, {width - 64, 40}, {0, -1022});
    kit::Text(hint, "左右滑動換句子，點 EN／中 看翻譯", style::CaptionFont, style::InkSoft,
              TextAlign::Center);

    CallCanlendarBtn& calendarButton = BuildCalendarButton(root, core.ctrl);

    // The pages' container, which the record panel slides up; inside it the window the
    // learner drags, the core carrying the five pages side by side, and the covers.
    Element& sentencesRoot =
        kit::Place(root, "EveryDaySentencesRoot", {0.5f, 1}, {width, PagesHeight}, {0, -530});
    sentencesRoot.SetPivot({0.5f, PagesPivotY});
    sentencesRoot.SetAnchoredPosition({0, -530});

    Element& window = kit::Fill(sentencesRoot, "SentenceSlider");
    window.SetRaycastTarget(true);
    window.SetClipsChildren(true);
    // The drag first: the slider then measures the core where the glide has left it.
    auto& drag = window.AddComponent<SentenceSliderDrag>();
    auto& slider = window.AddComponent<SentenceSlider>();

    // The core is one page wide. Its anchors span two page widths, so that lowering its pivot
    // by one moves it one page to the left: pivot 2.5 shows page 0, 1.5 page 1, … −1.5 page 4.
    Element& sliderCore = window.AddChild("SentenceSliderCore");
    sliderCore.SetAnchors({-2.5f, 0}, {-0.5f, 1});
    sliderCore.SetSizeDelta({-width, 0});
    sliderCore.SetPivot({SentenceSlider::FirstPagePivot, 0.5f});
    sliderCore.SetAnchoredPosition({0, 0});
    slider.SentenceSliderCore = sliderCore;
    drag.SentenceSliderCore = sliderCore;
    Element& pageRoot = kit::Fill(sliderCore, "EveryDaySentencesPageRoot");
    for (std::size_t i = 0; i < LoadEveryDaySentence::PageCount; ++i)
        BuildPage(pageRoot, i, width, sentencesRoot, core.loader);
    core.loader.EveryDaySentencesPageRoot = pageRoot;
    core.loader.SliderMgn = slider;

    // The pages are the arrows' control (a finger's tap on them does nothing), so what covers
    // the pages (the load cover, the mask of a recording) takes their keys too.
    window.OnTap(slider, &SentenceSlider::TurnByKey, "TurnByKey");
    window.BindKey(Key::Left);
    window.BindKey(Key::Right);

    Element& shell = kit::Fill(window, "SentenceSliderShell");
    shell.SetRaycastTarget(true);
    shell.Hide();
    slider.SentenceSliderShell = shell;

    Element& dots = kit::Place(sentencesRoot, "SentencePageDots", {0.5f, 0}, {5 * 28, 16}, {0, 22});
    auto& pageDots = dots.AddComponent<PageDots>();
    pageDots.Slider = slider;
    pageDots.OnColor = style::BrandDeep;
    pageDots.OffColor = style::Divider;
    for (int i = 0; i < 5; ++i) {
        Element& dot =
            kit::Place(dots, "Dot", {0, 0.5f}, {14, 14}, {7.0f + 28.0f * static_cast<float>(i), 0});
        dot.AddImage("", style::Divider).cornerRadius = 7;
    }

    // While the pages hold no day: what its load is doing, or why it failed. Over the pages and
    // taking their drags, the card where the sentence would be.
    Element& pagesCover = kit::Fill(sentencesRoot, "DayLoadCover");
    pagesCover.SetSizeDelta({-48, 0});
    pagesCover.AddImage("", style::Surface).cornerRadius = 32;
    pagesCover.SetRaycastTarget(true);
    LoadStateView& loadStates = ui::BuildLoadStates(pagesCover, "Day", "句子載入中…");
    loadStates.RetryBtn->OnTap(core.loader, &LoadEveryDaySentence::RetryLoad, "RetryLoad");
    pagesCover.Hide();

    Element& sentenceMask = kit::Fill(sentencesRoot, "SentenseMask");
    sentenceMask.SetRaycastTarget(true);
    sentenceMask.Hide();
    masks.SentenseMask = sentenceMask;

    return {masks, slider, sentencesRoot, hint, calendarButton, pagesCover, loadStates};
}

}  // namespace quillora
