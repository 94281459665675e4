#include "guide/help_tour.hpp"

#include <string>
#include <vector>

#include "guide/first_help_ctrl.hpp"
#include "guide/first_help_step.hpp"
#include "guide/first_help_ui.hpp"
#include "platform/core/element.hpp"
#include "ui/controls.hpp"
#include "ui/kit.hpp"
#include "ui/show_control.hpp"
#include "ui/style.hpp"

namespace quillora {

namespace {

// The controls of the tour stand 1000 units below the top unless a step needs them elsewhere;
// cards keep clear of them.
constexpr float ControlTop = 1000;
constexpr float ControlWidth = 200;
constexpr float EndControlWidth = 280;

// A part of the screen a step points at, in layout units from the screen's top-left corner;
// `fromRight` measures x from the right edge instead (controls at the right of the title bar).
struct Spot {
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
    bool fromRight = false;
};

struct StepText {
    std::string title;
    std::string body;
    // Where the step's card starts, below the screen's top.
    float cardTop = 0;
    std::vector<Spot> spots;
    // Where the step's back and next controls stand, below the screen's top: clear of its card
    // and of every spot it lays on the screen.
    float controlTop = ControlTop;
};

std::vector<StepText> LessonSteps() {
    return {
        {"歡迎來到課文練習",
         "畫面中間列出課文的每一個句子。點一下句子就能聆聽示範發音，正在練習的句子會以紫色標示；句子很多時，"
         "上下拖動清單即可捲動。",
         560,
         {{16, 196, 688, 340}}},
        {"選擇練習方式",
         "單句練習：點選句子後錄音，馬上看到分數。\n全篇跟讀：從第一句自動播放、倒數、錄音，一路跟讀到最後一"
         "句。\n角色扮演：對話課文可選一個角色，只唸他的台詞。\n按各練習右邊的「？」可以看說明。",
         250,
         {{16, 882, 688, 390}},
         // Between the card and the practice choices it explains.
         760},
        {"課文音檔與影片",
         "標題列下方左側的耳機按鈕播放整篇課文的錄音，影片按鈕播放課文影片（只有附音檔或影片的課文才會出現）"
         "。"
         "點按或拖動時間軸，就能跳到想聽的地方。",
         240,
         {{12, 112, 168, 76}}},
        {"系統選單",
         "點左上角的選單按鈕，可以重新選擇練習方式、切換到每日一句、再看一次使用導覽、開啟官方網站，或離開程"
         "式。",
         150,
         {{4, 4, 104, 104}}},
        {"開始練習吧！",
         "使用導覽隨時可以從選單的「使用導覽」重新觀看。\n"
         "在電腦上也可以用鍵盤：上下方向鍵換句並播放，空白鍵或 Enter 再聽一次，"
         "R 開始或結束錄音，Esc 開關選單，F11 全螢幕。\n"
         "按下「開始使用」，開始今天的口說練習。",
         420,
         {}},
    };
}

std::vector<StepText> EveryDaySteps() {
    return {
        {"每日一句",
         "每天都有五個精選的英文句子，一頁一句。左右滑動切換句子，點句子下方的「EN／中」可以看中文翻譯，再點"
         "一次回到英文。",
         130,
         {{16, 424, 688, 572}}},
        {"聽與說",
         "按「聽發音」聆聽示範。按「開口練習」拉出錄音面板：點紅色麥克風開始錄音，唸完點方塊停止，稍候就能看"
         "到"
         "這次的分數。按「收起」關上面板。",
         300,
         {{8, 1160, 704, 116}}},
        {"選擇日期",
         "按「選擇其他日期」打開日曆，可以挑選 2018 年 5 月 1 "
         "日到今天的任何一天來練習；日曆下方的清單一次列出"
         "那一天的五個句子。",
         420,
         {{172, 266, 376, 104}}},
        {"系統選單",
         "點左上角的選單按鈕，可以切換練習畫面、再看一次使用導覽、開啟官方網站，或離開程式。\n"
         "在電腦上也可以用鍵盤：左右方向鍵換句子，空白鍵或 Enter 播放句子，R 開始或結束錄音，"
         "Esc 關閉日曆或開關選單，F11 全螢幕。\n"
         "按下「開始使用」，開始今天的口說練習。",
         150,
         {{4, 4, 104, 104}}},
    };
}

Element& SpotOn(Element& step, const Spot& spot) {
    Element& e = step.AddChild("FirstHelpSpot");
    const Vec2 corner = spot.fromRight ? Vec2{1, 1} : Vec2{0, 1};
    e.SetAnchors(corner, corner);
    e.SetPivot(corner);
    e.SetSizeDelta({spot.w, spot.h});
    e.SetAnchoredPosition({spot.fromRight ? -spot.x : spot.x, -spot.y});
    e.AddImage("", style::TourSpot).cornerRadius = 20;
    return e;
}

Element& BuildStepCard(Element& step, const StepText& text, std::size_t number, std::size_t count) {
    Element& card = kit::Card(step, "FirstHelpCard", text.cardTop, 28, 14);
    kit::CardLine(card, "FirstHelpCounter", std::to_string(number + 1) + " / " + std::to_string(count),
                  style::CaptionFont, style::InkSoft);
    kit::CardLine(card, "FirstHelpTitle", text.title, style::TitleFont, style::BrandDeep).bold = true;
    kit::CardLine(card, "FirstHelpText", text.body, style::SmallFont + 2, style::Ink).lineSpacing = 1.4f;
    return card;
}

// A pill of the tour, anchored at the top-left or top-right corner (or the top centre) as the
// tour's control positions expect.
Element& TourControl(Element& panel, std::string name, std::string caption, Vec2 corner, Vec2 position,
                     float width, Color fill, Color text) {
    Element& b = ui::TextButton(panel, std::move(name), std::move(caption), {fill, text, style::PillCorner});
    b.SetAnchors(corner, corner);
    b.SetPivot(corner);
    b.SetSizeDelta({width, style::TouchTarget});
    b.SetAnchoredPosition(position);
    return b;
}

}  // namespace

TourPart BuildHelpTour(Element& root, MainScene scene) {
    const std::vector<StepText> steps = scene == MainScene::Lesson ? LessonSteps() : EveryDaySteps();

    auto& ctrl = kit::Place(root, "FirstHelpCtrl", {0, 0}, {0, 0}).AddComponent<FirstHelpCtrl>();
    ctrl.MarkerName =
        scene == MainScene::Lesson ? FirstHelpCtrl::LessonMarker : FirstHelpCtrl::EveryDayMarker;
    // The panel lies over everything and takes every tap that is not for one of its controls.
    Element& panel = kit::Fill(root, "FirstHelpUIObj");
    panel.AddImage("", style::TourShade);
    panel.SetRaycastTarget(true);
    auto& ui = panel.AddComponent<FirstHelpUI>();
    ctrl.FirstHelpUIObj = panel;
    ctrl.MyUI = ui;
    ui.MyCtrl = ctrl;

    Element& parent = kit::Fill(panel, "FirstHelpStepParent");
    ui.FirstHelpStepParent = parent;
    std::vector<FirstHelpStep*> stepParts;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        Element& step = kit::Fill(parent, "FirstHelpStep" + std::to_string(i));
        for (const Spot& spot : steps[i].spots) SpotOn(step, spot);
        BuildStepCard(step, steps[i], i, steps.size());
        auto& part = step.AddComponent<FirstHelpStep>();
        part.MyUI = ui;
        part.MyParent = parent;
        stepParts.push_back(&part);
    }

    // The controls' row, which each step may raise; the controls keep their places within it.
    Element& row = kit::Fill(panel, "FirstHelpCtrlRow");
    ui.FirstHelpCtrlRow = &row;
    for (const StepText& step : steps) ui.ControlRowRaise.push_back(ControlTop - step.controlTop);
    const Vec2 left{0, 1}, right{1, 1}, centre{0.5f, 1};
    Element& last = TourControl(row, "FirstHelpCtrlLast", "上一步", left, ui.HideBtnPos, ControlWidth,
                                style::Surface, style::BrandDeep);
    last.OnTap(ui, &FirstHelpUI::HelpCtrlLast, "HelpCtrlLast");
    last.BindKey(Key::Up);
    Element& next = TourControl(row, "FirstHelpCtrlNext", "下一步", right, ui.RightBtnPos, ControlWidth,
                                style::BrandDeep, style::White);
    next.OnTap(ui, &FirstHelpUI::HelpCtrlNext, "HelpCtrlNext");
    // The tour lies over the screen, so its keys come before the screen's beneath.
    next.BindKey(Key::Down);
    next.BindKey(Key::Space);
    next.BindKey(Key::Enter);
    Element& end = TourControl(row, "FirstHelpCtrlEnd", "開始使用", centre, {0, -ControlTop}, EndControlWidth,
                               style::Record, style::White);
    end.OnTap(ui, &FirstHelpUI::HelpCtrlEnd, "HelpCtrlEnd");
    end.BindKey(Key::Space);
    end.BindKey(Key::Enter);
    end.Hide();
    ui.FirstHelpCtrlLast = last;
    ui.FirstHelpCtrlNext = next;
    ui.FirstHelpCtrlEnd = end;
    // 略過 ends the tour at any step (as the end control does: it opens by itself no more), over
    // the title bar's right end, where no step points.
    Element& skip = TourControl(panel, "FirstHelpCtrlSkip", "略過", right, {-16, -12}, 150, style::Surface,
                                style::InkSoft);
    skip.OnTap(ui, &FirstHelpUI::HelpCtrlEnd, "HelpCtrlEnd");
    skip.BindKey(Key::Escape);

    // The last step brings out the end control as it slides in: a control of no size, so no
    // finger ever lands on it.
    Element& showEnd = kit::Place(panel, "ShowFirstHelpCtrlEndBtn", {0, 0}, {0, 0}, {-5000, -5000});
    auto& show = showEnd.AddComponent<ShowControl>();
    showEnd.OnTap(show, &ShowControl::ShowElement, &end, "ShowElement");
    if (!stepParts.empty()) stepParts.back()->ClickBtn = &showEnd;

    ui.Awake();
    for (FirstHelpStep* part : stepParts) part->Awake();
    panel.Hide();
    return {ctrl};
}

}  // namespace quillora
