/*
 * Serves one fixed HTML page built into the program. SitePage hands out a view of the text, and
 * MountSiteRoutes registers a GET handler that copies the same text into each response.
 */
#include "services/site_routes.hpp"

namespace quillora::services {

namespace {

// The raw string ends at the first )" it meets, so that pair of characters must not occur in the
// HTML or CSS.
constexpr std::string_view kPage = R"(<!DOCTYPE html>
<html lang="zh-Hant">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Quillora 英語口說練習</title>
<style>
body { font-family: "Noto Sans CJK TC", "Noto Sans TC", sans-serif; max-width: 42rem; margin: 2rem auto;
       padding: 0 1rem; line-height: 1.7; color: #231f3a; background: #f6f4fb; }
h1 { color: #4b2fa0; }
h2 { color: #4b2fa0; font-size: 1.2rem; margin-top: 2rem; }
</style>
</head>
<body>
<h1>Quillora 英語口說練習</h1>
<p>Quillora 陪你開口說英語：聆聽課文每一句的示範發音，錄下自己的朗讀，馬上看到發音分數。</p>
<h2>三種課文練習</h2>
<ul>
<li><strong>單句練習</strong>：點選一個句子，先聽示範，再錄音並取得分數。</li>
<li><strong>全篇跟讀</strong>：從第一句到最後一句自動播放、倒數、錄音，一次練完整篇課文。</li>
<li><strong>角色扮演</strong>：對話課文可以選一個角色，只唸他的台詞，其他角色的台詞會自動播放。</li>
</ul>
<h2>每日一句</h2>
<p>每天五個精選英文句子，附中文翻譯與示範發音；用日曆還可以練習過去任何一天的句子。</p>
<h2>使用導覽</h2>
<p>第一次使用時會出現使用導覽；之後隨時可以從左上角選單的「使用導覽」再看一次。</p>
</body>
</html>
)";

}  // namespace

std::string_view SitePage() { return kPage; }

void MountSiteRoutes(httplib::Server& server) {
    server.Get("/index.asp", [](const httplib::Request&, httplib::Response& res) {
        res.status = 200;
        // Browsers and shared caches may keep the page for 3600 seconds, so a changed text can
        // take an hour to show.
        res.set_header("Cache-Control", "public, max-age=3600");
        res.set_content(std::string(kPage), "text/html; charset=utf-8");
    });
}

}  // namespace quillora::services
