// A PostgreSQL that goes away (stopped, or frozen so that it accepts and never answers) and
// comes back: meanwhile every request that needs it is answered 503 within the time limit,
// never a false 401 or a hang, and afterwards the same service answers again by itself.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "tests/services/service_fixture.hpp"
#include "tests/support/postgres_server.hpp"

namespace quillora::services::testing {
namespace {

using Json = nlohmann::json;

class DatabaseOutageTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        postgres_ = quillora::testing::PostgresServer::Launch(&why);
        if (!postgres_) GTEST_SKIP() << "PostgreSQL cannot run on this machine: " << why;
        std::string error;
        const auto url = postgres_->CreateDatabase(&error);
        ASSERT_FALSE(url.empty()) << error;
        ServerOptions options;
        options.withScorer = false;
        options.databaseUrl = url;
        options.databaseTimeout = std::chrono::milliseconds(1500);
        service_ = std::make_unique<RunningService>(options);
        ASSERT_TRUE(service_->Started());
        ASSERT_FALSE(service_->DemoToken().empty());
    }
    void TearDown() override {
        service_.reset();
        postgres_.reset();
    }

    // Every kind of request that needs the database, and the status each got.
    std::vector<int> Statuses(bool expectRetryAfter) {
        auto client = service_->Client();
        client.set_read_timeout(20);
        std::vector<int> statuses;
        const auto check = [&](const httplib::Result& res) {
            if (!res) {
                statuses.push_back(0);
                return;
            }
            statuses.push_back(res->status);
            if (expectRetryAfter) {
                EXPECT_EQ(res->get_header_value("Retry-After"), "1");
            }
            const auto body = Json::parse(res->body, nullptr, false);
            EXPECT_EQ(body.value("code", 0), res->status) << res->body;
        };
        check(client.Get("/SarvettoAPI/api/Lesson/L101", service_->DemoHeaders()));
        if (const auto health = client.Get("/healthz")) {
            statuses.push_back(health->status);
        } else {
            statuses.push_back(0);
        }
        check(client.Get("/SarvettoAPI/api/Learner/Records", service_->DemoHeaders()));
        check(client.Post(
            "/SarvettoAPI/api/LessonModule/M101/Sentences/1/ERS",
            {{"X-HTTP-Method-Override", "POST"}, {"Authorization", "Bearer " + service_->DemoToken()}},
            R"({"id":null,"text":"Hi","score":70})", "application/json"));
        return statuses;
    }

    std::unique_ptr<quillora::testing::PostgresServer> postgres_;
    std::unique_ptr<RunningService> service_;
};

TEST_F(DatabaseOutageTest, AStoppedServerGives503AndItsReturnIsPickedUp) {
    EXPECT_EQ(Statuses(false), (std::vector<int>{200, 200, 200, 200}));
    ASSERT_TRUE(postgres_->Stop());
    EXPECT_EQ(Statuses(true), (std::vector<int>{503, 503, 503, 503}));
    EXPECT_EQ(Statuses(true), (std::vector<int>{503, 503, 503, 503})) << "and again, on fresh connections";
    std::string why;
    ASSERT_TRUE(postgres_->Start(&why)) << why;
    EXPECT_EQ(Statuses(false), (std::vector<int>{200, 200, 200, 200}));
}

// Many idle connections, all dead after a restart that no request saw: the first request after
// it is answered, not the first few (the idle ones are checked before use and dropped together).
TEST_F(DatabaseOutageTest, TheFirstRequestAfterAQuietRestartSucceeds) {
    std::vector<std::thread> warm;
    for (int i = 0; i < 8; ++i) warm.emplace_back([&] { Statuses(false); });
    for (auto& thread : warm) thread.join();
    ASSERT_GE(service_->Server().Store()->Stats().open, 4) << "several idle connections to lose";
    ASSERT_TRUE(postgres_->Stop());
    std::string why;
    ASSERT_TRUE(postgres_->Start(&why)) << why;
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(Statuses(false), (std::vector<int>{200, 200, 200, 200})) << "round " << round;
    }
}

TEST_F(DatabaseOutageTest, AServerThatNeverAnswersGives503InTime) {
    EXPECT_EQ(Statuses(false), (std::vector<int>{200, 200, 200, 200}));
    postgres_->Freeze();
    EXPECT_EQ(Statuses(true), (std::vector<int>{503, 503, 503, 503}));
    postgres_->Thaw();
    EXPECT_EQ(Statuses(false), (std::vector<int>{200, 200, 200, 200}));
}

}  // namespace
}  // namespace quillora::services::testing
