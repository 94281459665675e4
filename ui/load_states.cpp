/*
 * Switches a screen between a loading indicator, a failure panel and neither, and builds the
 * elements for it. Each Show method sets both panels, so the two are not left showing together
 * whatever came before. BuildLoadStates creates the panels hidden, then links them to a
 * LoadStateView on the parent, which is outside the panels it hides.
 */
#include "ui/load_states.hpp"

#include "platform/core/element.hpp"
#include "ui/controls.hpp"
#include "ui/kit.hpp"
#include "ui/picture_cycle.hpp"
#include "ui/style.hpp"

namespace quillora {

void LoadStateView::ShowLoaded() {
    LoadingObj->Hide();
    FailedObj->Hide();
}

void LoadStateView::ShowLoading() {
    LoadingObj->Show();
    FailedObj->Hide();
}

void LoadStateView::ShowFailure(const std::string& message, Offer offer) {
    LoadingObj->Hide();
    FailedObj->Show();
    if (Label* label = FailedText->GetLabel()) label->text = message;
    // Both controls are set on every call, so one offered by an earlier failure does not linger;
    // Offer::Nothing hides both.
    RetryBtn->SetShown(offer == Offer::Retry);
    // BuildLoadStates leaves OtherBtn unset; a screen that offers Other has to link its own
    // control first.
    if (OtherBtn) OtherBtn->SetShown(offer == Offer::Other);
}

namespace ui {

LoadStateView& BuildLoadStates(Element& parent, const std::string& prefix, std::string loadingText) {
    Element& loading = kit::Place(parent, prefix + "Loading", {0.5f, 0.5f}, {600, 200});
    Element& dots = kit::Place(loading, prefix + "LoadingDots", {0.5f, 1}, {96, 96});
    dots.AddImage(style::picture::Sending, style::White);
    // The first entry is the picture the image already has, so the cycle starts without a jump.
    dots.AddComponent<PictureCycle>().Pictures = {"sending_1", "sending_2", "sending_3"};
    kit::Text(kit::Place(loading, prefix + "LoadingText", {0.5f, 0}, {600, 60}), std::move(loadingText),
              style::BodyFont, style::InkSoft, TextAlign::Center);
    loading.Hide();
    Element& failed = kit::Place(parent, prefix + "LoadFailed", {0.5f, 0.5f}, {620, 300});
    Element& failedText = kit::Place(failed, prefix + "LoadFailedText", {0.5f, 1}, {620, 150});
    kit::Text(failedText, "", style::BodyFont, style::Ink, TextAlign::Center);
    Element& retry =
        TextButton(failed, prefix + "LoadRetryBtn", "重新載入", {style::BrandDeep, style::White});
    // TextButton gives no width or position. From 24 above the panel's bottom the button reaches
    // 112, clear of the message, which fills the upper 150 of 300.
    retry.SetAnchors({0.5f, 0}, {0.5f, 0});
    retry.SetPivot({0.5f, 0});
    retry.SetSizeDelta({300, style::TouchTarget});
    retry.SetAnchoredPosition({0, 24});
    failed.Hide();
    auto& view = parent.AddComponent<LoadStateView>();
    view.LoadingObj = loading;
    view.FailedObj = failed;
    view.FailedText = failedText;
    view.RetryBtn = retry;
    return view;
}

}  // namespace ui

}  // namespace quillora
