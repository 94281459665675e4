#pragma once

#include <memory>

#include "apps/app_options.hpp"

namespace quillora {

class Engine;

// The engine with the back ends of one kind of run (headless now; the desktop adds its own).
class AppRuntime {
public:
    explicit AppRuntime(const AppOptions& options);
    ~AppRuntime();
    Engine& TheEngine();

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace quillora
