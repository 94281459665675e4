#pragma once

#include <string>

namespace quillora {

class Renderer;

// The control channel's {"cmd":"screenshot","path":"x.png"}: draws the screen and writes it
// as a PNG. Answers {"ok":true,"path":...,"width":W,"height":H} or {"ok":false,"error":...}.
// Fits ControlChannel::AddCommand.
std::string ScreenshotCommand(Renderer& renderer, const std::string& commandJson);

}  // namespace quillora
