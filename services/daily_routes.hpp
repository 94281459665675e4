#pragma once
// The daily sentence store under /dailysentence/: <yyyy>/<MM>/<dd>.json, the day's five
// sentences, and <yyyy>/<MM>/<dd>_<No>.mp3, each sentence's audio. Like a static file
// store it needs no token.
#include <httplib.h>

#include <string_view>

#include "services/service_context.hpp"

namespace quillora::services {

inline constexpr std::string_view kDailyPrefix = "/dailysentence/";

void MountDailyRoutes(httplib::Server& server, const ServiceContext& context);

}  // namespace quillora::services
