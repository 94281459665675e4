/*
 * Creates an engine with its permission service, owns both, and registers the scenes so that a
 * caller can load one by name.
 */
#include "apps/app_runtime.hpp"

#include "platform/core/engine.hpp"
#include "scenes/scenes.hpp"

namespace quillora {

struct AppRuntime::Parts {
    FixedPermissions permissions;
    // Declared after permissions so that it is destroyed first: its services point at permissions.
    std::unique_ptr<Engine> engine;
    explicit Parts(bool granted) : permissions(granted) {}
};

AppRuntime::AppRuntime(const AppOptions& options) : parts_(std::make_unique<Parts>(options.micPermission)) {
    EngineServices services;
    services.permissions = &parts_->permissions;
    parts_->engine = std::make_unique<Engine>(services, Files::FromEnvironment(), options.screenWidth, options.screenHeight);
    RegisterScenes(*parts_->engine);
}

AppRuntime::~AppRuntime() = default;

Engine& AppRuntime::TheEngine() { return *parts_->engine; }

}  // namespace quillora
