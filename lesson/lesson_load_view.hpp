#pragma once

#include <optional>
#include <string_view>

#include "lesson/lesson_root.hpp"
#include "platform/core/component.hpp"

namespace quillora {

// What the lesson screen says while its lesson loads and when it could not be loaded: a
// loading indicator, then either the lesson or a message that tells being offline, not being
// signed in, a lesson that does not exist and other failures apart, with a retry control. The
// practice choices are covered (and so take no taps) until the lesson is there.
class LessonLoadView : public ComponentOf<LessonLoadView> {
public:
    static constexpr std::string_view ComponentName = "LessonLoadView";

    LessonRoot* MyRoot = nullptr;
    Element* LoadingObj = nullptr;  // the loading indicator
    Element* FailedObj = nullptr;   // the failure panel
    Element* FailedText = nullptr;  // its message (a label)
    Element* RetryBtn = nullptr;    // its retry control
    Element* Cover = nullptr;       // over the practice choices

    void Update() override;
    void Remap(const CloneMap& map) override;

    static const char* MessageFor(LessonLoadState state);

private:
    std::optional<LessonLoadState> shown_;
};

}  // namespace quillora
