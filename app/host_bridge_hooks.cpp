#include "app/host_bridge_hooks.hpp"

#include "app/endpoints.hpp"
#include "platform/core/engine.hpp"
#include "ui/kit.hpp"
#include "ui/style.hpp"

namespace quillora {

void AppCallAndroid::OnGUI() {
    ImmediateGui& gui = TheEngine().Gui();
    if (gui.Button({0, 0, 200, 100}, "呼叫 Android 1")) CallHost("UnityMethod1", "測試 UnityMethod1!");
    if (gui.Button({200, 0, 200, 100}, "呼叫 Android 2")) CallHost("UnityMethod2", "測試 UnityMethod2!");
}

void AppCallAndroid::CallHost(std::string_view method, std::string_view arg) {
    std::string error;
    std::unique_ptr<HostClass> hostClass = TheEngine().Host().OpenClass(HostClassName, error);
    if (!hostClass) {
        TheEngine().Log().Write("host call failed", error);
        return;
    }
    const std::optional<std::string> failure = hostClass->CallStatic(method, arg);
    // The handle goes before the failure is passed on to the log.
    hostClass.reset();
    if (failure) TheEngine().Log().Write("host call failed", *failure);
}

void HostMessageProbe::UnityMethod1() { Owner().SetLocalScale({10, 10, 10}); }

void HostMessageProbe::UnityMethod2(const std::string& s) {
    TheEngine().Log().Write("host UnityMethod2", s);
    Owner().SetLocalScale({20, 20, 20});
}

bool HostMessageProbe::OnHostMessage(std::string_view method, const std::optional<std::string>& arg) {
    if (method == "UnityMethod1") {
        UnityMethod1();
        return true;
    }
    if (method == "UnityMethod2") {
        UnityMethod2(arg.value_or(""));
        return true;
    }
    return false;
}

void BuildHostBridgeHooks(Element& root) {
    // The host's two diagnostic calls make this dot ten or twenty times its size.
    Element& probe = kit::Place(root, "HostMessageProbe", {0, 0}, {6, 6}, {4, 4});
    probe.AddImage("", style::Divider);
    probe.AddComponent<HostMessageProbe>();
    // The debug panel with its two buttons, only in builds (or runs) that ask for it.
    if (Endpoints::Current().hostDebug)
        kit::Place(root, "AppCallAndroid", {0, 0}, {0, 0}).AddComponent<AppCallAndroid>();
}

}  // namespace quillora
