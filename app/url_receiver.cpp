#include "app/url_receiver.hpp"

#include <vector>

#include "app/system_loading_ctrl.hpp"
#include "platform/core/engine.hpp"

namespace quillora {
namespace {

std::vector<std::string> SplitAll(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    while (true) {
        const auto at = text.find(separator, from);
        parts.emplace_back(
            text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos) break;
        from = at + 1;
    }
    return parts;
}

// What the host puts before the query is its own business; the app never looks at it.
constexpr std::size_t HostPrefixLength = 16;

}  // namespace

bool UrlReceiver::OnHostMessage(std::string_view method, const std::optional<std::string>& arg) {
    if (method != "OnOpenUrl") return false;
    OnOpenUrl(arg);
    return true;
}

void UrlReceiver::OnOpenUrl(const std::optional<std::string>& callbackData) {
    if (!callbackData || callbackData->empty()) return;
    if (callbackData->size() < HostPrefixLength) return;
    const std::string_view rest = std::string_view(*callbackData).substr(HostPrefixLength);
    for (const std::string& piece : SplitAll(rest, '&')) {
        const std::vector<std::string> parts = SplitAll(piece, '=');
        // A key without "=" carries no value: that piece is skipped and the rest still apply.
        if (parts.size() < 2) continue;
        if (parts[0] == "LessonId") {
            SystemLoadingCtrl::LessonID = parts[1];
        } else if (parts[0] == "token") {
            if (SystemLoadingCtrl::token != parts[1]) SystemLoadingCtrl::TokenArrived();
            SystemLoadingCtrl::token = parts[1];
        }
    }
    // The lesson identifier only: the token is a credential and never goes to the log.
    TheEngine().Log().Write("lesson", SystemLoadingCtrl::LessonID.value_or(""));
    TheEngine().LoadScene("TitleLoading");
}

}  // namespace quillora
