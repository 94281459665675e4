#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "platform/http/http.hpp"

namespace quillora::testing {

// The frame loop in miniature: poll, then look; bounded so a broken client fails the test.
inline bool PollUntil(HttpClient& http, const std::function<bool()>& done,
                      std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        http.Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace quillora::testing
