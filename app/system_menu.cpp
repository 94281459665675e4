#include "app/system_menu.hpp"

#include <string>

#include "app/system_ui.hpp"
#include "platform/core/element.hpp"
#include "ui/controls.hpp"
#include "ui/kit.hpp"
#include "ui/spread_row.hpp"
#include "ui/style.hpp"

namespace quillora {

namespace {

// Esc on the menu control: while the menu is open it closes it before any other control takes
// the key; while the menu is closed it opens it only when nothing open over the screen (the
// calendar, the character menu) takes Esc for its own close control.
class MenuKey : public ComponentOf<MenuKey> {
public:
    static constexpr std::string_view ComponentName = "MenuKey";

    Ref<SystemUI> Menu{this, "Menu"};

    void Start() override { Follow(); }
    // After every frame's updates, so that a menu the touch rule closed is followed at once.
    void LateUpdate() override { Follow(); }

private:
    void Follow() {
        const bool open = Menu->isSystemMenu;
        Owner().BindKey(Key::Escape, open);
        Owner().BindKeyAsLastResort(Key::Escape, !open);
    }
};

// The menu hangs below the title bar and slides up behind it: exactly as tall as its slide.
constexpr float MenuHeight = SystemUI::ClosedPos.y;
// The row of the two practice screens: pills one row high.
constexpr float ModeRowHeight = 104;

Element& Overlay(Element& root, std::string name) {
    Element& e = kit::Fill(root, std::move(name));
    e.AddImage("", style::OverlayShade);
    // Lies over the screen and takes every tap that is not for one of its controls.
    e.SetRaycastTarget(true);
    return e;
}

Element& Card(Element& parent, std::string name, float top) {
    return kit::Card(parent, std::move(name), top, 32, 18);
}

void CardText(Element& card, std::string name, std::string text, float size, Color color, bool bold = false,
              TextAlign align = TextAlign::Left) {
    Label& l = kit::CardLine(card, std::move(name), std::move(text), size, color);
    l.align = align;
    l.bold = bold;
    l.lineSpacing = 1.4f;
}

// A tile of the menu: a picture above its caption.
Element& Tile(Element& row, std::string name, const char* picture, std::string caption) {
    Element& tile = row.AddChild(std::move(name));
    tile.AddImage("", style::Background).cornerRadius = style::ButtonCorner;
    kit::Place(tile, "Icon", {0.5f, 1}, {56, 56}, {0, -22}).AddImage(picture, style::BrandDeep);
    Element& label = kit::BottomBand(tile, "Caption", 14, 40);
    kit::Text(label, std::move(caption), style::SmallFont, style::Ink, TextAlign::Center).bold = true;
    return tile;
}

Element& TileRow(Element& menu, std::string name, float top, float height, int columns) {
    Element& row = kit::TopBand(menu, std::move(name), top, height);
    GridLayout& grid = row.AddGridLayout();
    grid.columns = columns;
    grid.cellSize = {200, height};
    grid.spacing = {16, 0};
    grid.paddingLeft = 24;
    auto& spread = row.AddComponent<SpreadRow>();
    spread.Margin = 24;
    return row;
}

void BuildMenu(Element& root, SystemUI& ui, MainScene scene) {
    // The panel slides inside a window below the title bar, so it shows only below it.
    Element& window = kit::TopBand(root, "SystemMenuWindow", style::TitleBarHeight, MenuHeight);
    window.SetClipsChildren(true);
    Element& menu = kit::TopBand(window, "SystemMenu", 0, MenuHeight);
    menu.AddImage("", style::Surface).cornerRadius = 24;
    menu.SetRaycastTarget(true);
    menu.SetAnchoredPosition(SystemUI::ClosedPos);
    kit::BottomBand(menu, "SystemMenuEdge", 0, 3).AddImage("", style::Divider);
    ui.SystemMenu = menu;

    // Where to practise: the lesson (when there is one) or the sentence of the day; the scene
    // the learner is in shows filled.
    Element& modes = TileRow(menu, "SystemModeSwitch", 20, ModeRowHeight, 2);
    const bool inLesson = scene == MainScene::Lesson;
    const ui::ButtonLook filled{style::BrandDeep, style::White, ModeRowHeight / 2};
    const ui::ButtonLook plain{style::Background, style::BrandDeep, ModeRowHeight / 2};
    Element& lesson = ui::TextButton(modes, "LessonModeBtn", inLesson ? "重新選擇練習" : "課文練習",
                                     inLesson ? filled : plain);
    lesson.OnTap(ui, &SystemUI::SwitchToLesson, "SwitchToLesson");
    Element& daily = ui::TextButton(modes, "EveryDayModeBtn", "每日一句", inLesson ? plain : filled);
    daily.OnTap(ui, &SystemUI::SwitchToEveryDay, "SwitchToEveryDay");
    ui.SystemModeSwitch = &modes;
    ui.LessonModeBtn = lesson;
    ui.EveryDayModeBtn = &daily;

    Element& tools = TileRow(menu, "SystemMenuTools", 144, 136, 4);
    // The progress screen lies over the scene, so the menu closes as it opens.
    Element& progress = Tile(tools, "MyProgressBtn", style::picture::Progress, "我的進度");
    progress.OnTap(ui, &SystemUI::OpenProgress, "OpenProgress");
    progress.AlsoOnTap(ui, &SystemUI::CtrlMenu, "CtrlMenu");
    ui.MyProgressBtn = &progress;
    // These three leave the learner on this screen: each closes the menu as it is chosen, so
    // neither the tour nor the question lies over a menu still open.
    Element& help = Tile(tools, "EveryDayHelpBtn", style::picture::Help, "使用導覽");
    help.OnTap(ui, &SystemUI::EveryDayHelp, "EveryDayHelp");
    help.AlsoOnTap(ui, &SystemUI::CtrlMenu, "CtrlMenu");
    Element& web = Tile(tools, "SystemWebBtn", style::picture::Web, "官方網站");
    web.OnTap(ui, &SystemUI::LinkToOfficial, "LinkToOfficial");
    web.AlsoOnTap(ui, &SystemUI::CtrlMenu, "CtrlMenu");
    Element& quit = Tile(tools, "CloseAppBtn", style::picture::Exit, "離開程式");
    quit.OnTap(ui, &SystemUI::BackWeb, "BackWeb");
    quit.AlsoOnTap(ui, &SystemUI::CtrlMenu, "CtrlMenu");
    ui.EveryDayHelpBtn = &help;
    ui.SystemWebBtn = &web;
    ui.CloseAppBtn = &quit;

    // The menu control in the title bar, above everything the scene lays over the screen.
    Element& bar = kit::TopBand(root, "SystemMenuBar", 0, style::TitleBarHeight);
    Element& button =
        ui::PictureButton(bar, "SystemMenuBtn", style::picture::Menu, {0, 0.5f}, {96, 96}, {8, 0});
    button.OnTap(ui, &SystemUI::CtrlMenu, "CtrlMenu");
    button.AddComponent<MenuKey>().Menu = ui;
    ui.SystemMenuBtn = &button;
}

struct HintText {
    PracticeMode mode;
    const char* name;
    const char* title;
    const char* body;
};

constexpr HintText Hints[] = {
    {PracticeMode::Single, "LessonHintSingle", "單句練習",
     "1. 點選想練習的句子，先聽一次示範。\n2. 按紅色麥克風開始錄音，唸完按方塊停止。\n3. "
     "稍候片刻就會看到星星：一到四顆星代表分數高低。\n4. 按「聽我的錄音」回放，「再試一次」重新錄音。"},
    {PracticeMode::Story, "LessonHintStroy", "全篇跟讀",
     "從第一句開始自動練習：播放示範、倒數三秒、錄下你的跟讀，接著自動進到下一句，一路到最後一句。\n"
     "錄音時間是示範的一倍半；全部結束後可以回放整段跟讀。"},
    {PracticeMode::Conversation, "LessonHintConversation", "角色扮演",
     "先選一個角色。其他角色的台詞會自動播放，輪到你的角色時倒數三秒後錄音，唸完自動接下一句，就像真的在對話"
     "。"},
};

void BuildHints(Element& root, SystemUI& ui) {
    for (const HintText& hint : Hints) {
        Element& panel = Overlay(root, hint.name);
        Element& card = Card(panel, "LessonHintCard", 260);
        CardText(card, "LessonHintTitle", hint.title, style::TitleFont, style::BrandDeep, true);
        CardText(card, "LessonHintText", hint.body, style::SmallFont + 2, style::Ink);
        Element& close = ui::TextButton(card, "CloseHintBtn", "知道了",
                                        {style::BrandDeep, style::White, style::PillCorner});
        close.OnTap(ui, &SystemUI::CloseHint, &panel, "CloseHint");
        // The hint lies over the menu control, so Esc is its own.
        close.BindKey(Key::Escape);
        panel.Hide();
        switch (hint.mode) {
            case PracticeMode::Single:
                ui.LessonHintSingle = &panel;
                break;
            case PracticeMode::Story:
                ui.LessonHintStroy = &panel;
                break;
            case PracticeMode::Conversation:
                ui.LessonHintConversation = &panel;
                break;
        }
    }
}

void BuildQuitPanel(Element& root, SystemUI& ui) {
    Element& panel = Overlay(root, "AppQuit");
    Element& card = Card(panel, "AppQuitCard", 420);
    CardText(card, "AppQuitTitle", "要離開 Quillora 嗎？", style::TitleFont, style::Ink, true,
             TextAlign::Center);
    CardText(card, "AppQuitText", "將回到開啟本程式的網頁或應用程式。", style::SmallFont + 2, style::InkSoft,
             false, TextAlign::Center);
    Element& yes =
        ui::TextButton(card, "BackCheckBtn", "離開", {style::Record, style::White, style::PillCorner});
    yes.OnTap(ui, &SystemUI::BackCheck, "BackCheck");
    Element& no = ui::TextButton(card, "BackCancelBtn", "繼續練習",
                                 {style::Background, style::BrandDeep, style::PillCorner});
    no.OnTap(ui, &SystemUI::BackCancel, "BackCancel");
    no.BindKey(Key::Escape);
    panel.Hide();
    ui.AppQuit = panel;
}

}  // namespace

void SystemMenuPart::AddHintOpener(Element& choice, PracticeMode mode) const {
    Element& open = ui::PictureButton(choice, "OpenHintBtn", style::picture::Help, {1, 0.5f},
                                      {style::TouchTarget, style::TouchTarget}, {-4, 0});
    open.OnTap(ui, &SystemUI::OpenHint, std::string(PracticeModeText(mode)), "OpenHint");
}

void BuildSystemNotice(Element& root, SystemUI& ui) {
    // Over everything and no target of taps: what lies beneath stays usable while it shows.
    Element& notice = kit::Place(root, "SystemNotice", {0.5f, 0}, {620, 88}, {0, 150});
    notice.AddImage("", style::Ink).cornerRadius = 24;
    Element& words = kit::Fill(notice, "Text");
    words.SetSizeDelta({-40, 0});
    kit::Text(words, "", style::SmallFont, style::White, TextAlign::Center);
    notice.Hide();
    ui.SystemNotice = &notice;
}

SystemMenuPart BuildSystemMenu(Element& root, SystemUI& ui, MainScene scene) {
    // The title bar takes taps, so none falls through it onto what lies beneath.
    ui.SystemTitle->SetRaycastTarget(true);
    BuildMenu(root, ui, scene);
    if (scene == MainScene::Lesson) BuildHints(root, ui);
    BuildQuitPanel(root, ui);
    return {ui, ui.MyHelpCtrl, ui.MyProgressCtrl};
}

}  // namespace quillora
