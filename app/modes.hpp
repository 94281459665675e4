#pragma once

#include <optional>
#include <string_view>

namespace quillora {

// The three ways of practising a lesson: one sentence at a time, the whole text read along,
// and a role in a dialogue. Their names are the texts the rest of the app's world uses for
// them (a hint's tap argument, the control channel).
enum class PracticeMode { Single, Story, Conversation };

std::string_view PracticeModeText(PracticeMode mode);
std::optional<PracticeMode> PracticeModeFrom(std::string_view text);
// The two kinds that run through the rows by themselves.
inline bool IsRun(std::optional<PracticeMode> mode) {
    return mode == PracticeMode::Story || mode == PracticeMode::Conversation;
}

// The run mode of the build: "official", or "beta", which talks to the same services and only
// adds the detailed daily result.
enum class RunMode { Official, Beta };

std::optional<RunMode> RunModeFrom(std::string_view text);

}  // namespace quillora
