#pragma once

#include <optional>
#include <string_view>

#include "lesson/lesson_root.hpp"
#include "platform/core/component.hpp"
#include "platform/core/link.hpp"

namespace quillora {

class LoadStateView;

// What the lesson screen says while its lesson loads and when it could not be loaded: a
// loading indicator, then either the lesson or a message that tells being offline, not being
// signed in, a lesson that does not exist and other failures apart, with what helps (a retry, or
// the sentence of the day where only a new link would). The practice choices are covered (and
// so take no taps) until the lesson is there.
class LessonLoadView : public ComponentOf<LessonLoadView> {
public:
    static constexpr std::string_view ComponentName = "LessonLoadView";

    Ref<LessonRoot> MyRoot{this, "MyRoot"};
    Ref<LoadStateView> States{this, "States"};
    Ref<Element> Cover{this, "Cover"};  // over the practice choices
    // The hint over the list on how to use its rows: not while there are none to come.
    OptionalRef<Element> Hint{this, "Hint"};

    void Update() override;

    static const char* MessageFor(LessonLoadState state);
    // Without a lesson named, or with a token the service no longer takes, trying again loads
    // the same refusal: only a new link helps, and the sentence of the day needs none.
    static bool RetryHelps(LessonLoadState state);

private:
    std::optional<LessonLoadState> shown_;
};

}  // namespace quillora
