/*
 * Builds the progress screen once, hidden, and fills it from the practice store whenever it opens
 * or the kept data changes. BuildProgressScreen creates the elements and hands them to
 * ProgressUI's references, which the other methods rely on. Open and Update lead to Refresh, which
 * reads the store through ProgressKeeper into summary_, means_ and words_ and then sets labels,
 * rows and a newly drawn chart texture from those copies. A tap on a weak word closes the screen
 * and leaves its sentence with the engine until TakeProgressJump collects it. ProgressStoreNotice
 * runs apart from the screen and shows the store's messages in a band of its own.
 */
#include "progress/progress_ui.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/system_loading_ctrl.hpp"
#include "platform/core/engine.hpp"
#include "progress/progress_keeper.hpp"
#include "ui/controls.hpp"
#include "ui/kit.hpp"
#include "ui/score_level.hpp"
#include "ui/spread_row.hpp"
#include "ui/style.hpp"

namespace quillora {

namespace {

constexpr float HeaderHeight = style::TitleBarHeight;
// Tops are measured from the top of the sheet and each builds on the block above, so a changed
// height moves everything below it. The panels inside Content can use them too, because Content
// fills the sheet.
constexpr float FiguresTop = HeaderHeight + 24;
constexpr float FiguresHeight = 150;
constexpr float ChartTop = FiguresTop + FiguresHeight + 24;
constexpr float ChartCardHeight = 340;
constexpr float ChartHeight = 220;
// The chart is the card's width less the guide lines' scores at its left and a margin.
constexpr float ChartInset = 48 + 96;
constexpr float WordsTop = ChartTop + ChartCardHeight + 20;
constexpr float WordLineHeight = 40;
// 64 for the heading and its margin, then one line per row: 64 + 40 * 10 = 464.
constexpr float WordsHeight = 64 + WordLineHeight * static_cast<float>(ProgressUI::WordRows);

// What the screen says before there is anything to show.
constexpr const char* EmptyHistory =
    "還沒有練習紀錄。\n在課文或每日一句按下麥克風，大聲唸一句，分數就會記在這裡。";

// Month and day without leading zeros: 20270104 / 100 % 100 gives 1 and 20270104 % 100 gives 4, so
// "1/4".
std::string ShortDate(std::int32_t key) {
    return std::to_string(key / 100 % 100) + "/" + std::to_string(key % 100);
}

// An element without a label is left alone.
void SetText(Element& e, std::string text) {
    if (Label* label = e.GetLabel()) label->text = std::move(text);
}

// Holds at most one sentence; a new request replaces one that was not yet taken.
struct ProgressJump {
    std::optional<SentenceKey> pending;
};

// Plots a disc of radius `r` at (cx, cy), clipped to the picture.
void Disc(Texture& t, int cx, int cy, int r, Color c) {
    // The loop bounds do the clipping, so a centre near or beyond the edge never writes outside
    // rgba.
    for (int y = std::max(0, cy - r); y <= std::min(t.height - 1, cy + r); ++y) {
        for (int x = std::max(0, cx - r); x <= std::min(t.width - 1, cx + r); ++x) {
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > r * r) continue;
            std::uint8_t* p = &t.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(t.width) +
                                       static_cast<std::size_t>(x)) *
                                      4];
            // Pixels are overwritten, alpha included, not blended: whatever is drawn later covers
            // what was there.
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
    }
}

// Draws a line of thickness about 2 * r + 1 by stamping discs along it.
void Segment(Texture& t, int x0, int y0, int x1, int y1, int r, Color c) {
    // One step per pixel of the longer axis leaves no gaps: from (0, 0) to (10, 4) there are 11
    // discs. Equal end points give zero steps, hence a single disc and the guard against dividing
    // by zero below.
    const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int i = 0; i <= steps; ++i) {
        const float f = steps == 0 ? 0 : static_cast<float>(i) / static_cast<float>(steps);
        Disc(t, static_cast<int>(std::lround(static_cast<float>(x0) + f * static_cast<float>(x1 - x0))),
             static_cast<int>(std::lround(static_cast<float>(y0) + f * static_cast<float>(y1 - y0))), r, c);
    }
}

// The day's place on the chart, 0 for the oldest and days - 1 for today, or -1 when it lies
// outside. With today 20270104 and 30 days, 20270102 is found on the third look and gives 27.
// Stepping with AddDays keeps month and year ends right, which subtracting the keys would not.
int DayIndex(std::int32_t dayKey, std::int32_t todayKey, int days) {
    // Walks back at most `days` days: the chart's days are few.
    std::int32_t key = todayKey;
    for (int i = days - 1; i >= 0; --i) {
        if (key == dayKey) return i;
        key = AddDays(key, -1);
    }
    return -1;
}

}  // namespace

// Spreads the days evenly between the paddings, which leave room for the dots at both ends. For a
// width of 620 and 30 days, day 0 is at 10 and day 29 at 10 + 599 * 29 / 29 = 609. The product
// comes before the integer division so that the fraction is not lost early.
int ChartGeometry::X(int dayIndex) const {
    // A chart of a single day would otherwise divide by zero.
    const int span = std::max(1, days - 1);
    return Pad + (width - 2 * Pad - 1) * dayIndex / span;
}

// Pixels count downwards, so the score is turned round: at height 220 a score of 100 gives 10, 80
// gives 10 + 40 = 50 and 0 gives 209. Scores outside 0 to 100 are drawn at the nearer edge.
int ChartGeometry::Y(float score) const {
    const float s = std::clamp(score, 0.0f, 100.0f);
    return Pad + static_cast<int>(std::lround(static_cast<float>(height - 2 * Pad - 1) * (100 - s) / 100));
}

// Draws from back to front, since Disc overwrites: guide lines, then the joining line, then the
// dots.
std::shared_ptr<Texture> DrawMeanChart(const std::vector<DayMean>& means, std::int32_t todayKey,
                                       const ChartGeometry& g) {
    auto t = std::make_shared<Texture>();
    // At least one pixel each way, so the texture is never empty even when the layout gives no
    // width.
    t->width = std::max(1, g.width);
    t->height = std::max(1, g.height);
    t->rgba.assign(static_cast<std::size_t>(t->width) * static_cast<std::size_t>(t->height) * 4, 0);
    for (float guide : {PractiseBelow, 80.0f})
        Segment(*t, g.X(0), g.Y(guide), g.X(g.days - 1), g.Y(guide), 1, style::Divider);
    std::vector<std::pair<int, float>> points;
    for (const DayMean& m : means) {
        const int i = DayIndex(m.dayKey, todayKey, g.days);
        // Days before the chart's first day or after today are dropped.
        if (i >= 0) points.emplace_back(i, m.meanScore);
    }
    // The line joins neighbours in the list, so they must be in day order whatever order the
    // caller gave. Days without practice have no point; the line runs straight across them, and a
    // single point gets a dot but no line.
    std::sort(points.begin(), points.end());
    for (std::size_t i = 1; i < points.size(); ++i)
        Segment(*t, g.X(points[i - 1].first), g.Y(points[i - 1].second), g.X(points[i].first),
                g.Y(points[i].second), 2, style::Brand);
    for (const auto& [day, score] : points) {
        // A disc in the card's colour under the smaller dot leaves a ring two pixels wide that
        // sets the dot off from the line.
        Disc(*t, g.X(day), g.Y(score), 8, style::Surface);
        Disc(*t, g.X(day), g.Y(score), 6, ScoreColor(score));
    }
    return t;
}

bool CanOpenSentence(const SentenceKey& sentence) {
    if (sentence.Daily()) return sentence.day != 0;
    // HasLesson must be asked first: LessonID is dereferenced right after it.
    return SystemLoadingCtrl::HasLesson() && *SystemLoadingCtrl::LessonID == sentence.lessonId;
}

void RequestProgressJump(Engine& engine, SentenceKey sentence) {
    engine.Keep<ProgressJump>([] { return std::make_unique<ProgressJump>(); }).pending = std::move(sentence);
}

std::optional<SentenceKey> TakeProgressJump(Engine& engine, TakeKind kindOf) {
    auto& jump = engine.Keep<ProgressJump>([] { return std::make_unique<ProgressJump>(); });
    // Only daily or not daily is compared, so any lesson kind collects any lesson sentence. A
    // request for the other side stays pending until its own scene asks.
    if (!jump.pending || jump.pending->Daily() != (kindOf == TakeKind::Daily)) return std::nullopt;
    // Empties the slot while handing the sentence over, so that a second call gets nothing.
    return std::exchange(jump.pending, std::nullopt);
}

// ---- ProgressUI

void ProgressUI::Open() {
    // A question left open from before must not greet the learner, and the figures are renewed
    // before the sheet shows so that no old ones appear.
    ClearQuestion->Hide();
    Refresh();
    Sheet->Show();
}

void ProgressUI::Close() {
    ClearQuestion->Hide();
    Sheet->Hide();
}

bool ProgressUI::IsOpen() const { return Sheet->Shown(); }

// A take written while the screen is open (it was given just before) shows at once.
void ProgressUI::Update() {
    // A hidden screen needs no upkeep, because Open refreshes it anyway.
    if (!Sheet->Shown()) return;
    ProgressKeeper& keeper = ProgressKeeper::Of(TheEngine());
    if (keeper.Written() != written_ || keeper.Clears() != clears_) Refresh();
}

void ProgressUI::Refresh() {
    Engine& engine = TheEngine();
    ProgressKeeper& keeper = ProgressKeeper::Of(engine);
    // The counters are noted before the store is read. A take counted during the queries then
    // still differs from written_, and the next Update refreshes again; noted afterwards, it could
    // be missed.
    written_ = keeper.Written();
    clears_ = keeper.Clears();
    today_ = LocalTodayKey(engine);
    const ProgressStore& store = keeper.Store();
    summary_ = store.Summary(today_);
    means_ = store.DailyMeans(today_, ChartDays);
    words_ = store.WeakWords(today_, ChartDays, static_cast<int>(WordRows));

    SetText(*StreakValue, std::to_string(summary_.streak));
    SetText(*MonthDaysValue, std::to_string(summary_.daysThisMonth));
    SetText(*SentencesValue, std::to_string(summary_.sentencesPractised));
    SetText(*WeekTakesValue, std::to_string(summary_.takesThisWeek));
    // Decided by all takes ever kept, not by the last 30 days: an old history still shows the
    // content, with the chart's and the words' own empty messages.
    const bool any = summary_.takes > 0;
    Content->SetShown(any);
    EmptyText->SetShown(!any);
    ClearBtn->SetShown(any);
    // Content is hidden by now, so the chart and rows may keep their former contents unseen.
    if (!any) return;

    ChartEmpty->SetShown(means_.empty());
    if (RawImage* raw = Chart->GetRawImage()) {
        // From the layout, not from the element: a hidden screen has not been laid out yet.
        ChartGeometry g;
        // Must equal the width BuildProgressScreen gives the chart element, or the picture is
        // stretched: the card takes off 48 and the chart another 96, so a layout 720 wide gives
        // 576.
        g.width = static_cast<int>(engine.LayoutWidth() - ChartInset);
        g.height = static_cast<int>(ChartHeight);
        raw->texture = DrawMeanChart(means_, today_, g);
    }
    // Today counts as one of the days, so the first is 29 back: for 20270104 that is 20261206,
    // shown as "12/6".
    SetText(*ChartStart, ShortDate(AddDays(today_, -(ChartDays - 1))));

    WordsEmpty->SetShown(words_.empty());
    for (std::size_t i = 0; i < WordLines.size(); ++i) {
        // Rows are reused: those past the end of words_ are hidden, and their old texts stay
        // unread.
        const bool has = i < words_.size();
        WordLines[i].SetShown(has);
        if (!has) continue;
        const WeakWord& w = words_[i];
        SetText(WordTexts[i], w.word);
        SetText(WordTimes[i], std::to_string(w.times) + " 次");
        SetText(WordSentences[i], w.sentence.text);
        WordOpens[i].SetShown(CanOpenSentence(w.sentence));
    }
}

void ProgressUI::ChooseWord(Element* line) {
    // Row i shows words_[i] since the last Refresh, so the row's position finds the word. Hidden
    // rows beyond words_ are not searched.
    for (std::size_t i = 0; i < WordLines.size() && i < words_.size(); ++i) {
        if (&WordLines[i] != line) continue;
        // A copy, so the sentence stays valid if a listener causes words_ to be refilled.
        const SentenceKey sentence = words_[i].sentence;
        // A lesson other than the app's own cannot be opened from here: the row says so by
        // having no arrow, and its tap does nothing.
        if (!CanOpenSentence(sentence)) return;
        Close();
        // Stored before the signal goes out, so a listener may call TakeProgressJump at once.
        RequestProgressJump(TheEngine(), sentence);
        SentenceChosen.Emit(sentence);
        return;
    }
}

void ProgressUI::AskClear() { ClearQuestion->Show(); }

void ProgressUI::CancelClear() { ClearQuestion->Hide(); }

void ProgressUI::ConfirmClear() {
    ClearQuestion->Hide();
    ProgressKeeper& keeper = ProgressKeeper::Of(TheEngine());
    if (!keeper.Clear())
        TheEngine().Log().Write("progress", "the store could not be started again after clearing");
    // Done after a failure as well, so that the screen shows what the store answers now and not
    // the figures from before.
    Refresh();
}

// ---- ProgressStoreNotice

void ProgressStoreNotice::Update() {
    Engine& engine = TheEngine();
    // Asked before the band's state is looked at: a new message replaces one still showing and
    // starts the full time again.
    if (auto notice = ProgressKeeper::Of(engine).TakeNotice()) {
        SetText(*BandText, std::move(*notice));
        Band->Show();
        left_ = ShownSeconds;
        return;
    }
    if (!Band->Shown()) return;
    left_ -= engine.Clock().FrameTime();
    if (left_ <= 0) Band->Hide();
}

// ---- building

namespace {

// A rounded card 48 narrower than its parent, the first part of what ChartInset takes off.
Element& Panel(Element& parent, std::string name, float top, float height) {
    Element& panel = kit::TopBand(parent, std::move(name), top, height);
    panel.SetSizeDelta({-48, height});
    panel.AddImage("", style::Surface).cornerRadius = 24;
    return panel;
}

// Returns the element of the number, not the tile, since that is what Refresh writes to. The "0"
// stands until the first Refresh.
Element& Figure(Element& row, std::string name, std::string caption) {
    Element& tile = row.AddChild(std::move(name));
    tile.AddImage("", style::Surface).cornerRadius = style::ButtonCorner;
    Element& value = kit::TopBand(tile, "Value", 18, 64);
    kit::Text(value, "0", 48, style::BrandDeep, TextAlign::Center).bold = true;
    Element& label = kit::BottomBand(tile, "Caption", 14, 56);
    Label& text = kit::Text(label, std::move(caption), style::CaptionFont, style::InkSoft, TextAlign::Center);
    text.lineSpacing = 1.1f;
    return value;
}

void BuildClearQuestion(Element& sheet, ProgressUI& ui) {
    Element& panel = kit::Fill(sheet, "ProgressClearQuestion");
    panel.AddImage("", style::OverlayShade);
    // The shade covers the whole sheet and takes the taps, so nothing behind the question can be
    // pressed while it is open.
    panel.SetRaycastTarget(true);
    Element& card = kit::Card(panel, "ProgressClearCard", 420, 32, 18);
    Label& title =
        kit::CardLine(card, "ProgressClearTitle", "要清除所有練習紀錄嗎？", style::TitleFont, style::Ink);
    title.bold = true;
    title.align = TextAlign::Center;
    Label& text = kit::CardLine(card, "ProgressClearText", "分數、保存的錄音和連續天數都會刪除，無法復原。",
                                style::SmallFont, style::InkSoft);
    text.align = TextAlign::Center;
    text.lineSpacing = 1.4f;
    Element& yes =
        ui::TextButton(card, "ProgressClearYesBtn", "清除", {style::Record, style::White, style::PillCorner});
    yes.OnTap(ui, &ProgressUI::ConfirmClear, "ConfirmClear");
    Element& no = ui::TextButton(card, "ProgressClearNoBtn", "取消",
                                 {style::Background, style::BrandDeep, style::PillCorner});
    no.OnTap(ui, &ProgressUI::CancelClear, "CancelClear");
    // Escape answers with the choice that deletes nothing.
    no.BindKey(Key::Escape);
    panel.Hide();
    ui.ClearQuestion = panel;
}

void BuildWords(Element& content, ProgressUI& ui) {
    Element& words = Panel(content, "ProgressWeakWords", WordsTop, WordsHeight);
    Element& heading = kit::TopBand(words, "ProgressWeakWordsTitle", 16, 40);
    heading.SetSizeDelta({-48, 40});
    kit::Text(heading, "最常需要加強的字（最近 30 天）", style::SmallFont, style::Ink).bold = true;
    Element& none = kit::TopBand(words, "ProgressWeakWordsEmpty", 64, 80);
    none.SetSizeDelta({-48, 80});
    kit::Text(none, "最近 30 天沒有低於 60 分的字，很好！", style::SmallFont, style::InkSoft);
    // Lies where the first row does; Refresh shows it only when there are no words, and then every
    // row is hidden.
    ui.WordsEmpty = none;
    // All rows are made once, here, and later only filled, shown or hidden.
    for (std::size_t i = 0; i < ProgressUI::WordRows; ++i) {
        Element& line = kit::TopBand(words, "ProgressWeakWord" + std::to_string(i),
                                     64 + WordLineHeight * static_cast<float>(i), WordLineHeight);
        line.SetSizeDelta({-32, WordLineHeight});
        line.SetRaycastTarget(true);
        // The row's own address is the tap's argument, which ChooseWord compares with the entries
        // of WordLines.
        line.OnTap(ui, &ProgressUI::ChooseWord, &line, "ChooseWord");
        Element& word = kit::Place(line, "ProgressWeakWordText", {0, 0.5f}, {170, WordLineHeight}, {8, 0});
        Label& wordText = kit::Text(word, "", style::SmallFont, style::ScorePractise);
        wordText.bold = true;
        // One line that shrinks instead of wrapping, because the row has a fixed height and the
        // next column starts at 184.
        wordText.wrap = false;
        wordText.shrinkToFit = 0.6f;
        Element& times = kit::Place(line, "ProgressWeakWordTimes", {0, 0.5f}, {80, WordLineHeight}, {184, 0});
        kit::Text(times, "", style::CaptionFont, style::Ink, TextAlign::Right);
        Element& sentence =
            kit::Place(line, "ProgressWeakWordSentence", {0, 0.5f}, {300, WordLineHeight}, {284, 0});
        Label& sentenceText = kit::Text(sentence, "", style::CaptionFont, style::InkSoft);
        sentenceText.wrap = false;
        sentenceText.shrinkToFit = 0.6f;
        Element& open = kit::Place(line, "ProgressWeakWordOpen", {1, 0.5f}, {36, 36}, {-4, 0});
        open.AddImage(style::picture::Next, style::BrandDeep);
        // The five lists are filled together, so one index means the same row in all of them;
        // Refresh and ChooseWord depend on it.
        ui.WordLines.Add(line);
        ui.WordTexts.Add(word);
        ui.WordTimes.Add(times);
        ui.WordSentences.Add(sentence);
        ui.WordOpens.Add(open);
        line.Hide();
    }
}

}  // namespace

ProgressPart BuildProgressScreen(Element& root) {
    Element& sheet = kit::Fill(root, "ProgressUI");
    sheet.AddImage("", style::Background);
    // Keeps taps on empty parts of the screen from reaching the scene beneath.
    sheet.SetRaycastTarget(true);
    auto& ui = sheet.AddComponent<ProgressUI>();
    ui.Sheet = sheet;

    Element& header = kit::TopBand(sheet, "ProgressHeader", 0, HeaderHeight);
    header.AddImage("", style::BrandDeep);
    header.SetRaycastTarget(true);
    kit::Text(header, "我的進度", style::TitleFont, style::White, TextAlign::Center).bold = true;
    Element& close = ui::PictureButton(header, "ProgressCloseBtn", "close", {1, 0.5f},
                                       {style::TouchTarget, style::TouchTarget}, {-12, 0});
    close.OnTap(ui, &ProgressUI::Close, "Close");
    close.BindKey(Key::Escape);

    Element& figures = kit::TopBand(sheet, "ProgressFigures", FiguresTop, FiguresHeight);
    GridLayout& grid = figures.AddGridLayout();
    grid.columns = 4;
    grid.cellSize = {150, FiguresHeight};
    grid.spacing = {14, 0};
    grid.paddingLeft = 24;
    figures.AddComponent<SpreadRow>().Margin = 24;
    ui.StreakValue = Figure(figures, "ProgressStreak", "連續天數");
    ui.MonthDaysValue = Figure(figures, "ProgressMonthDays", "本月練習天數");
    ui.SentencesValue = Figure(figures, "ProgressSentences", "練習過的句子");
    ui.WeekTakesValue = Figure(figures, "ProgressWeekTakes", "本週練習次數");

    // Takes the chart's place, as Refresh shows either this text or Content.
    Element& empty = kit::TopBand(sheet, "ProgressEmpty", ChartTop + 40, 200);
    empty.SetSizeDelta({-96, 200});
    Label& emptyText = kit::Text(empty, EmptyHistory, style::BodyFont, style::InkSoft, TextAlign::Center);
    emptyText.lineSpacing = 1.5f;
    ui.EmptyText = empty;

    Element& content = kit::Fill(sheet, "ProgressContent");
    ui.Content = content;
    Element& chartCard = Panel(content, "ProgressChartCard", ChartTop, ChartCardHeight);
    Element& chartTitle = kit::TopBand(chartCard, "ProgressChartTitle", 16, 40);
    chartTitle.SetSizeDelta({-48, 40});
    kit::Text(chartTitle, "每日平均分數（最近 30 天）", style::SmallFont, style::Ink).bold = true;
    Element& chart = kit::TopBand(chartCard, "ProgressChart", 66, ChartHeight);
    // Card width less 96; moved 24 to the right below, which leaves more room at the left for the
    // guide scores.
    chart.SetSizeDelta({-(ChartInset - 48), ChartHeight});
    chart.SetAnchoredPosition({24, -66});
    chart.AddRawImage().color = style::White;
    ui.Chart = chart;
    // The guide lines' scores at the left, the first and last day under the chart.
    for (const auto& [name, score] : {std::pair<const char*, float>{"ProgressChart80", 80},
                                      std::pair<const char*, float>{"ProgressChart60", PractiseBelow}}) {
        ChartGeometry g;
        // Y needs only the height, so the width stays unset. For 80 it gives 50, and -66 - 50 + 14
        // = -102 puts the middle of the 28 high mark on the line.
        g.height = static_cast<int>(ChartHeight);
        Element& mark =
            kit::Place(chartCard, name, {0, 1}, {44, 28}, {12, -66 - static_cast<float>(g.Y(score)) + 14});
        kit::Text(mark, ScoreNumberText(score), style::CaptionFont - 4, style::InkSoft, TextAlign::Right);
    }
    Element& start = kit::Place(chartCard, "ProgressChartStart", {0, 0}, {160, 36}, {56, 12});
    kit::Text(start, "", style::CaptionFont, style::InkSoft);
    ui.ChartStart = start;
    Element& end = kit::Place(chartCard, "ProgressChartEnd", {1, 0}, {160, 36}, {-24, 12});
    kit::Text(end, "今天", style::CaptionFont, style::InkSoft, TextAlign::Right);
    Element& chartEmpty = kit::Place(chartCard, "ProgressChartEmpty", {0.5f, 0.5f}, {560, 60});
    kit::Text(chartEmpty, "最近 30 天沒有練習", style::SmallFont, style::InkSoft, TextAlign::Center);
    ui.ChartEmpty = chartEmpty;
    BuildWords(content, ui);

    // A child of the sheet, not of Content, so Refresh has to show and hide it separately.
    Element& clear = ui::TextButton(sheet, "ProgressClearBtn", "清除練習紀錄",
                                    {style::Surface, style::Record, style::PillCorner, style::SmallFont});
    clear.SetAnchors({0.5f, 0}, {0.5f, 0});
    clear.SetPivot({0.5f, 0});
    clear.SetSizeDelta({300, style::TouchTarget});
    clear.SetAnchoredPosition({0, 24});
    clear.OnTap(ui, &ProgressUI::AskClear, "AskClear");
    ui.ClearBtn = clear;
    BuildClearQuestion(sheet, ui);
    sheet.Hide();

    // The store's one message, over everything else at the bottom of the screen.
    Element& band = kit::BottomBand(root, "ProgressStoreNotice", 140, 72);
    band.SetSizeDelta({-64, 72});
    band.AddImage("", style::NoticeFill).cornerRadius = 36;
    Element& bandText = kit::Fill(band, "ProgressStoreNoticeText");
    kit::Text(bandText, "", style::SmallFont, style::NoticeInk, TextAlign::Center).bold = true;
    // Asks every frame, also while the band is hidden, so its holder is not the band.
    auto& notice =
        kit::Place(root, "ProgressStoreNoticeCtrl", {0, 0}, {0, 0}).AddComponent<ProgressStoreNotice>();
    notice.Band = band;
    notice.BandText = bandText;
    band.Hide();
    return {sheet, ui};
}

}  // namespace quillora
