#pragma once

#include <string>

namespace quillora {

// The service base addresses and run mode of this build (CMake cache variables of the same
// names); environment variables QUILLORA_API_URL, QUILLORA_SENTENCE_URL, QUILLORA_ERS_URL,
// QUILLORA_RUN_MODE, QUILLORA_WEB_URL and QUILLORA_HOST_DEBUG override them when read, for development and
// tests.
struct Endpoints {
    std::string runMode;
    std::string apiUrl;
    std::string sentenceUrl;
    std::string ersUrl;
    std::string webUrl;
    // The host bridge's debug panel shows in the main scenes (QUILLORA_HOST_DEBUG: 1 or 0).
    bool hostDebug = false;

    static Endpoints FromBuild();
    static Endpoints Current();
};

}  // namespace quillora
