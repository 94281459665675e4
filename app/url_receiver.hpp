#pragma once

#include <optional>
#include <string>

#include "platform/core/component.hpp"

namespace quillora {

// The entry point of the deep link: the host invokes OnOpenUrl by name with the link's text.
class UrlReceiver : public ComponentOf<UrlReceiver> {
public:
    static constexpr std::string_view ComponentName = "UrlReceiver";

    void OnOpenUrl(const std::optional<std::string>& callbackData);
    bool OnHostMessage(std::string_view method, const std::optional<std::string>& arg) override;
};

}  // namespace quillora
