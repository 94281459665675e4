#pragma once

#include <optional>
#include <string_view>

#include "lesson/lesson_root.hpp"
#include "platform/core/component.hpp"
#include "platform/core/link.hpp"

namespace quillora {

// What the lesson screen says while its lesson loads and when it could not be loaded: a
// loading indicator, then either the lesson or a message that tells being offline, not being
// signed in, a lesson that does not exist and other failures apart, with a retry control. The
// practice choices are covered (and so take no taps) until the lesson is there.
class LessonLoadView : public ComponentOf<LessonLoadView> {
public:
    static constexpr std::string_view ComponentName = "LessonLoadView";

    Ref<LessonRoot> MyRoot{this, "MyRoot"};
    Ref<Element> LoadingObj{this, "LoadingObj"};  // the loading indicator
    Ref<Element> FailedObj{this, "FailedObj"};    // the failure panel
    Ref<Element> FailedText{this, "FailedText"};  // its message (a label)
    Ref<Element> RetryBtn{this, "RetryBtn"};      // its retry control
    Ref<Element> Cover{this, "Cover"};            // over the practice choices

    void Update() override;

    static const char* MessageFor(LessonLoadState state);

private:
    std::optional<LessonLoadState> shown_;
};

}  // namespace quillora
