/*
 * Answers a JSON screenshot request by checking it, having the renderer draw and save the picture,
 * and reporting the size or the reason for failure as JSON.
 */
#include "platform/render/screenshot_command.hpp"

#include <nlohmann/json.hpp>

#include "platform/render/renderer.hpp"

namespace quillora {

std::string ScreenshotCommand(Renderer& renderer, const std::string& commandJson) {
    using nlohmann::json;
    // The replace handler matters because dump would otherwise throw on text that is not valid
    // UTF-8, such as a path quoted in the error.
    auto fail = [](const std::string& why) {
        return json{{"ok", false}, {"error", why}}.dump(-1, ' ', false, json::error_handler_t::replace);
    };
    const json cmd = json::parse(commandJson, nullptr, false);
    if (cmd.is_discarded() || !cmd.is_object()) return fail("not a JSON object");
    if (!cmd.contains("path") || !cmd["path"].is_string() || cmd["path"].get<std::string>().empty()) {
        return fail("screenshot needs a path");
    }
    const std::string path = cmd["path"].get<std::string>();
    std::string error;
    if (!renderer.SaveScreenshot(path, error)) return fail(error);
    return json{
        {"ok", true}, {"path", path}, {"width", renderer.OutputWidth()}, {"height", renderer.OutputHeight()}}
        .dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace quillora
