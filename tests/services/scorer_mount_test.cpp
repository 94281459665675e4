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
