// The scorer lives in services/scorer; the service only mounts it. Built in, /api/ERS
// answers (a request without a sentence is refused by the scorer itself); built without
// it, /api/ERS is simply not there, and nothing else answers in its place.
#include <gtest/gtest.h>

#include "tests/services/service_fixture.hpp"

namespace quillora::services::testing {
namespace {

class ScorerMountTest : public ServiceTest {
protected:
    ServerOptions Options() override {
        auto options = ServiceTest::Options();
        options.withScorer = true;
        return options;
    }
};

TEST_F(ScorerMountTest, ErsRouteIsTheScorersOrAbsent) {
    auto client = Service().Client();
    const auto res =
        client.Post("/api/ERS?stext=", std::string(44, '\0'), "application/x-www-form-urlencoded");
    ASSERT_TRUE(res);
#if defined(QUILLORA_TEST_WITH_SCORER)
    EXPECT_TRUE(Service().Server().ScorerMounted());
    EXPECT_EQ(res->status, 400) << res->body;
#else
    EXPECT_FALSE(Service().Server().ScorerMounted());
    EXPECT_EQ(res->status, 404) << res->body;
#endif
}

}  // namespace
}  // namespace quillora::services::testing

#if defined(QUILLORA_TEST_WITH_SCORER)
namespace quillora::services::testing {
namespace {

// With a scorer token, only a scoring that brings it (or a learner's token) is taken: anyone who
// reaches a scorer worker directly, past the proxy that adds it, is refused before any body is
// read. Without one, scoring asks for nothing, as the app sends no token.
class ScorerTokenTest : public ScorerMountTest {
protected:
    ServerOptions Options() override {
        auto options = ScorerMountTest::Options();
        options.scorerToken = "proxy-secret-1";
        return options;
    }
};

TEST_F(ScorerTokenTest, AScoringIsTakenOnlyWithTheTokenOrALearnersToken) {
    struct Case {
        std::string authorization;
        int status;  // 400: taken, and refused by the scorer for its empty sentence
    };
    const Case cases[] = {
        {"", 401},
        {"Bearer wrong", 401},
        {"Basic proxy-secret-1", 401},
        {"Bearer proxy-secret-1", 400},
        {"Bearer " + Service().DemoToken(), 400},
    };
    for (const Case& c : cases) {
        std::string request = "POST /api/ERS?stext= HTTP/1.1\r\nHost: x\r\nContent-Length: 44\r\n";
        if (!c.authorization.empty()) request += "Authorization: " + c.authorization + "\r\n";
        const auto reply =
            SendRaw(Service().Port(), request + "Connection: close\r\n\r\n" + std::string(44, '\0'));
        EXPECT_EQ(reply.status, c.status) << c.authorization;
    }
}

}  // namespace
}  // namespace quillora::services::testing
#endif
