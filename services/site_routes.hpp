#pragma once
// The maker's page at /index.asp: a plain page about the app, the address the app's system menu
// opens in the browser.
#include <httplib.h>

#include <string_view>

namespace quillora::services {

// The page itself (UTF-8 HTML), as served.
std::string_view SitePage();

void MountSiteRoutes(httplib::Server& server);

}  // namespace quillora::services
