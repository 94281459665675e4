#pragma once

#include <memory>

#include "platform/core/component.hpp"

namespace quillora {

class SoundSource;

// Keeps one sound as the current one and stops the previously current one when another takes
// its place. Players register by assigning their own source to nowSource and then play it.
// The references are weak: a source whose element is gone counts as none and is never touched.
class SoundPlayMgn : public ComponentOf<SoundPlayMgn> {
public:
    static constexpr std::string_view ComponentName = "SoundPlayMgn";

    static std::weak_ptr<SoundSource> nowSource;
    static std::weak_ptr<SoundSource> lastSource;

    // Per frame: a registration since the last frame stops the source registered before it.
    void Update() override;
    // After all per-frame work: the current sound becomes the one to compare against.
    void LateUpdate() override;
    // Stops the current sound; it stays registered.
    void SoundStop();

    static void ResetForTests();
};

}  // namespace quillora
