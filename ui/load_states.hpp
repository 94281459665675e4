#pragma once

#include <string>

#include "platform/core/component.hpp"
#include "platform/core/link.hpp"

namespace quillora {

// What a screen shows in place of content that is not there: a loading indicator while it
// loads, and when it could not be loaded a message that says why with the control that helps:
// a retry, another way on (where trying again cannot help), or none. Nothing of it shows once
// the content is there.
class LoadStateView : public ComponentOf<LoadStateView> {
public:
    static constexpr std::string_view ComponentName = "LoadStateView";

    Ref<Element> LoadingObj{this, "LoadingObj"};      // the loading indicator
    Ref<Element> FailedObj{this, "FailedObj"};        // the failure panel
    Ref<Element> FailedText{this, "FailedText"};      // its message (a label)
    Ref<Element> RetryBtn{this, "RetryBtn"};          // its retry control
    OptionalRef<Element> OtherBtn{this, "OtherBtn"};  // where trying again cannot help

    enum class Offer { Retry, Other, Nothing };

    void ShowLoaded();
    void ShowLoading();
    void ShowFailure(const std::string& message, Offer offer);
};

namespace ui {

// The elements of a LoadStateView, built centred in `parent` and hidden: `prefix` + "Loading"
// (dots cycling over `loadingText`), `prefix` + "LoadFailed" with its text ("…LoadFailedText")
// and its retry control ("…LoadRetryBtn", captioned 重新載入, whose tap the caller binds).
LoadStateView& BuildLoadStates(Element& parent, const std::string& prefix, std::string loadingText);

}  // namespace ui

}  // namespace quillora
