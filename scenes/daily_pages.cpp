#include <string>

#include "daily/call_canlendar_btn.hpp"
#include "daily/every_day_sentence_ctrl.hpp"
#include "daily/every_day_sentences_page.hpp"
#include "daily/sentence_slider.hpp"
#include "daily/speak_ui_mask.hpp"
#include "platform/core/engine.hpp"
#include "scenes/daily_indicators.hpp"
#include "scenes/daily_scene_parts.hpp"
#include "ui/kit.hpp"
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

void BuildPage(Element& pageRoot, std::size_t index, float width, Element& sentencesRoot) {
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

    Element& text = kit::Place(card, "MyText", {0.5f, 1}, {width - 48 - 56, 340}, {0, -84});
    Label& label = kit::Text(text, "", SentenceFont, style::Ink, TextAlign::Center);
    label.lineSpacing = 1.35f;
    ui.MyText = text;

    Element& button = kit::Place(card, "Mybtn", {0.5f, 0}, {128, 64}, {0, 52});
    button.AddImage(ui.ChtBtn, style::White);
    button.OnTap(ui, &EveryDaySentencesPage::EntoCht, "EntoCht");
    button.Hide();
    ui.Mybtn = button;
}

}  // namespace

void BuildDailyPages(Engine& engine, Element& root, DailyScene& scene) {
    const float width = engine.LayoutWidth();

    // Above the pages the day and the calendar button, under them a hint.
    Element& caption = kit::Place(root, "DayCaption", {0.5f, 1}, {width - 64, 56}, {0, -150});
    kit::Text(caption, "", 36, style::Ink, TextAlign::Center).bold = true;
    caption.AddComponent<DayCaption>().Sentences = *scene.loader;

    Element& hint = kit::Place(root, "SliderHintText", {0.5f, 1}, {width - 64, 40}, {0, -1022});
    kit::Text(hint, "左右滑動換句子，點 EN／中 看翻譯", style::CaptionFont, style::InkSoft,
              TextAlign::Center);
    scene.sliderHint = &hint;

    Element& calendarButton =
        kit::Place(root, "CallCanlendarBtn", {0.5f, 1}, {360, style::TouchTarget}, {0, -274});
    calendarButton.AddImage("", style::BrandDeep).cornerRadius = style::TouchTarget / 2;
    Element& icon = kit::Place(calendarButton, "CallCanlendarIcon", {0, 0.5f}, {52, 52}, {36, 0});
    icon.AddImage("calendar", style::White);
    Element& calendarCaption = kit::Place(calendarButton, "Caption", {1, 0.5f}, {250, 60}, {-30, 0});
    kit::Text(calendarCaption, "選擇其他日期", style::SmallFont, style::White, TextAlign::Center).bold = true;
    auto& callCalendar = calendarButton.AddComponent<CallCanlendarBtn>();
    callCalendar.SentenceCtrl = *scene.ctrl;
    calendarButton.OnTap(callCalendar, &CallCanlendarBtn::clickAction, "clickAction");
    scene.calendarButton = &calendarButton;

    // The pages' container, which the record panel slides up; inside it the window the
    // learner drags, the core carrying the five pages side by side, and the covers.
    Element& sentencesRoot =
        kit::Place(root, "EveryDaySentencesRoot", {0.5f, 1}, {width, PagesHeight}, {0, -530});
    sentencesRoot.SetPivot({0.5f, PagesPivotY});
    sentencesRoot.SetAnchoredPosition({0, -530});
    scene.sentencesRoot = &sentencesRoot;

    Element& window = kit::Fill(sentencesRoot, "SentenceSlider");
    window.SetRaycastTarget(true);
    window.SetClipsChildren(true);
    // The drag first: the slider then measures the core where the glide has left it.
    auto& drag = window.AddComponent<SentenceSliderDrag>();
    auto& slider = window.AddComponent<SentenceSlider>();
    scene.slider = &slider;

    // The core is one page wide. Its anchors span two page widths, so that lowering its pivot
    // by one moves it one page to the left: pivot 2.5 shows page 0, 1.5 page 1, … −1.5 page 4.
    Element& core = window.AddChild("SentenceSliderCore");
    core.SetAnchors({-2.5f, 0}, {-0.5f, 1});
    core.SetSizeDelta({-width, 0});
    core.SetPivot({SentenceSlider::FirstPagePivot, 0.5f});
    core.SetAnchoredPosition({0, 0});
    slider.SentenceSliderCore = core;
    drag.SentenceSliderCore = core;
    Element& pageRoot = kit::Fill(core, "EveryDaySentencesPageRoot");
    for (std::size_t i = 0; i < LoadEveryDaySentence::PageCount; ++i)
        BuildPage(pageRoot, i, width, sentencesRoot);
    scene.loader->EveryDaySentencesPageRoot = pageRoot;
    scene.loader->SliderMgn = slider;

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

    Element& sentenceMask = kit::Fill(sentencesRoot, "SentenseMask");
    sentenceMask.SetRaycastTarget(true);
    sentenceMask.Hide();
    scene.masks->SentenseMask = sentenceMask;
}

}  // namespace quillora
