#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/component.hpp"

namespace quillora {

// The debug panel of the host bridge: two immediate-mode buttons that call static methods of
// the host activity class.
class AppCallAndroid : public ComponentOf<AppCallAndroid> {
public:
    static constexpr std::string_view ComponentName = "AppCallAndroid";

    static constexpr std::string_view HostClassName = "com.brevik.quillora.quillora.MyLesson";

    void OnGUI() override;

private:
    // One call on a handle of its own, released whether or not the call succeeds.
    void CallHost(std::string_view method, std::string_view arg);
};

// The receiving end: the host's two diagnostic calls show that they arrived by enlarging the
// element.
class HostMessageProbe : public ComponentOf<HostMessageProbe> {
public:
    static constexpr std::string_view ComponentName = "HostMessageProbe";

    void UnityMethod1();
    void UnityMethod2(const std::string& s);
    bool OnHostMessage(std::string_view method, const std::optional<std::string>& arg) override;
};

// The host bridge's part of a main scene: the probe the host's diagnostic calls reach, and the
// debug panel in builds (or runs) that ask for it.
void BuildHostBridgeHooks(Element& root);

}  // namespace quillora
