/*
 * Fills an Endpoints from the build's macros, either alone or with environment variables laid over
 * them. Nothing is cached, so each call to Current sees the environment as it is then.
 */
#include "app/endpoints.hpp"

#include <cstdlib>

#include "app/build_settings.hpp"

namespace quillora {
namespace {

std::string EnvOr(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    // A variable set to an empty string counts as unset and cannot blank out a build value.
    return (v != nullptr && *v != '\0') ? std::string(v) : std::string(fallback);
}

}  // namespace

Endpoints Endpoints::FromBuild() {
    return {QUILLORA_BUILD_RUN_MODE, QUILLORA_BUILD_API_URL, QUILLORA_BUILD_SENTENCE_URL,
            QUILLORA_BUILD_ERS_URL,  QUILLORA_BUILD_WEB_URL, QUILLORA_HOST_DEBUG == 1};
}

Endpoints Endpoints::Current() {
    // The values go in by position, so their order must match the fields of Endpoints.
    return {EnvOr("QUILLORA_RUN_MODE", QUILLORA_BUILD_RUN_MODE),
            EnvOr("QUILLORA_API_URL", QUILLORA_BUILD_API_URL),
            EnvOr("QUILLORA_SENTENCE_URL", QUILLORA_BUILD_SENTENCE_URL),
            EnvOr("QUILLORA_ERS_URL", QUILLORA_BUILD_ERS_URL),
            EnvOr("QUILLORA_WEB_URL", QUILLORA_BUILD_WEB_URL),
            EnvOr("QUILLORA_HOST_DEBUG", QUILLORA_HOST_DEBUG == 1 ? "1" : "0") == "1"};
}

}  // namespace quillora
