#pragma once

#include <optional>
#include <string>

#include "platform/core/component.hpp"

namespace quillora {

// The start-up scene: asks for the record-audio permission, shows the version and after three
// seconds opens the lesson (a lesson identifier is known) or the sentence of the day.
// Also holds the launch state for the whole process; it is never cleared and never stored.
class SystemLoadingCtrl : public ComponentOf<SystemLoadingCtrl> {
public:
    static constexpr std::string_view ComponentName = "SystemLoadingCtrl";

    static std::optional<std::string> LessonID;
    static std::optional<std::string> ModuleID;
    static std::optional<std::string> token;

    // The text label that shows the version.
    Ref<Element> AppVersion{this, "AppVersion"};

    void Start() override;
    Task<> SenceLoad();

    static bool HasLesson() { return LessonID.has_value() && !LessonID->empty(); }
    // A link brought a token other than the one held.
    static void TokenArrived();
    // A name for the token held, other for each token a link brought and in every run of the
    // app, never derived from the token: the learning-record queue keeps it to know when a new
    // token came. Empty while there is no token.
    static std::string TokenArrival();
    static void ResetForTests();
};

}  // namespace quillora
