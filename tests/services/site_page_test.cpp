// The maker's page that the app's system menu opens: a plain UTF-8 page about the app, served to
// any browser (no token) by every replica that serves the app, and not by a scorer worker.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/services/service_fixture.hpp"

namespace quillora::services::testing {
namespace {

// Well-formed UTF-8: no stray continuation byte, no overlong form, no surrogate, nothing past
// U+10FFFF.
bool WellFormedUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80                    ? 1
                                   : lead >= 0xC2 && lead <= 0xDF ? 2
                                   : lead >= 0xE0 && lead <= 0xEF ? 3
                                   : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                                  : 0;
        if (length == 0 || i + length > text.size()) return false;
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            c = (c << 6) | (next & 0x3F);
        }
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < least[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

int Status(const httplib::Result& res) { return res ? res->status : 0; }

TEST(SitePage, TheUtf8CheckOfThisTestTellsGoodFromBrokenText) {
    EXPECT_TRUE(WellFormedUtf8("Quillora 英語口說練習 😀"));
    for (std::string_view broken : {"\x80", "\xC0\xAF", "\xE4\xB8", "\xED\xA0\x80", "\xF4\x90\x80\x80"})
        EXPECT_FALSE(WellFormedUtf8(broken)) << broken.size();
}

class SitePageTest : public ServiceTest {};

TEST_F(SitePageTest, IsAPlainUtf8PageAboutTheAppWithoutAToken) {
    auto client = Service().Client();
    const auto res = client.Get("/index.asp");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
    const std::string& page = res->body;
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u) << "no byte-order mark or anything before the page";
    EXPECT_TRUE(WellFormedUtf8(page));
    EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(page.find("<title>Quillora"), std::string::npos);
    // It says what the app is for, in the learner's language: the three practice kinds and the
    // sentence of the day.
    for (const char* words : {"單句練習", "全篇跟讀", "角色扮演", "每日一句"})
        EXPECT_NE(page.find(words), std::string::npos) << words;
    EXPECT_EQ(page.find("<script"), std::string::npos) << "a plain page";

    // The app may hang a query on the address; a browser may ask for the head alone.
    EXPECT_EQ(Status(client.Get("/index.asp?from=app")), 200);
    const auto head = client.Head("/index.asp");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_TRUE(head->body.empty());
    EXPECT_EQ(Status(client.Get("/index.aspx")), 404);
    EXPECT_EQ(Status(client.Post("/index.asp", "x", "text/plain")), 404);
}

TEST(SitePage, AnApiReplicaServesItAndAScorerWorkerDoesNot) {
    const std::pair<ServiceRole, int> roles[] = {{ServiceRole::Api, 200}, {ServiceRole::Scorer, 404}};
    for (const auto& [role, status] : roles) {
        ServerOptions options;
        options.role = role;
        options.withScorer = role == ServiceRole::Scorer;
#if !defined(QUILLORA_TEST_WITH_SCORER)
        if (role == ServiceRole::Scorer) continue;  // a scorer worker cannot start without the scorer
#endif
        RunningService service(options);
        ASSERT_TRUE(service.Started());
        auto client = service.Client();
        EXPECT_EQ(Status(client.Get("/index.asp")), status) << static_cast<int>(role);
    }
}

}  // namespace
}  // namespace quillora::services::testing
