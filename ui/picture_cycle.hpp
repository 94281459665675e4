#pragma once

#include <string>
#include <vector>

#include "platform/core/component.hpp"

namespace quillora {

// Shows a few pictures in turn while its element is on screen (the "sending" dots).
class PictureCycle : public ComponentOf<PictureCycle> {
public:
    static constexpr std::string_view ComponentName = "PictureCycle";

    std::vector<std::string> Pictures;
    float SecondsPerPicture = 0.3f;

    void Update() override;

private:
    float elapsed_ = 0;
};

}  // namespace quillora
