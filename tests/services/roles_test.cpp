// What each role serves, its /healthz, and replicas that share one media directory: any of
// them serves a file another one made.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/services/service_fixture.hpp"

#if defined(QUILLORA_TEST_WITH_SCORER)
#include "services/scorer/wav_file.hpp"
#endif

namespace quillora::services::testing {
namespace {

using Json = nlohmann::json;

// Everything not set here keeps its default, so a test that calls ServiceServer::Create itself
// still has to add directories, port and log.
ServerOptions RoleOptions(ServiceRole role, bool scorer) {
    ServerOptions options;
    options.role = role;
    options.withScorer = scorer;
    return options;
}

// No answer gives a null value and a body that is not JSON gives a discarded one instead of an
// exception. Neither equals the expected object, so the caller's comparison fails too.
Json Health(RunningService& service) {
    auto client = service.Client();
    const auto res = client.Get("/healthz");
    EXPECT_TRUE(res);
    if (!res) return Json();
    EXPECT_EQ(res->status, 200) << res->body;
    return Json::parse(res->body, nullptr, false);
}

// A request that got no reply counts as 0, so it shows up as a wrong status instead of reading
// through an empty result.
int Status(const httplib::Result& res) { return res ? res->status : 0; }

// The scorer is asked for in the options, yet the role decides: it must be neither mounted nor
// reachable by its route.
TEST(Roles, AnApiReplicaServesTheLessonServiceAndNotTheScorer) {
    RunningService api(RoleOptions(ServiceRole::Api, true));
    ASSERT_TRUE(api.Started());
    EXPECT_EQ(Health(api), Json::parse(R"({"status":"ok","role":"api","database":"ok"})"));
    EXPECT_FALSE(api.Server().ScorerMounted());
    auto client = api.Client();
    EXPECT_EQ(Status(client.Get("/SarvettoAPI/api/Lesson/L101", api.DemoHeaders())), 200);
    EXPECT_EQ(Status(client.Get("/dailysentence/2018/05/01.json")), 200);
    // 404 says the route itself is absent. On a worker that has the scorer the same path answers
    // an empty stext with 400.
    EXPECT_EQ(
        Status(client.Post("/api/ERS?stext=Hi", std::string(44, '\0'), "application/x-www-form-urlencoded")),
        404);
}

TEST(Roles, AScorerWorkerServesOnlyTheScorer) {
    RunningService scorer(RoleOptions(ServiceRole::Scorer, true));
    ASSERT_TRUE(scorer.Started());
#if defined(QUILLORA_TEST_WITH_SCORER)
    // Ready while its scoring queue has room.
    EXPECT_EQ(Health(scorer), Json::parse(R"({"status":"ok","role":"scorer","scorer":"ok"})"));
#else
    // In a build without the scorer the worker still starts, but its health has no scorer entry.
    EXPECT_EQ(Health(scorer), Json::parse(R"({"status":"ok","role":"scorer"})"));
#endif
    EXPECT_TRUE(scorer.DemoToken().empty()) << "no database, no learners";
    // The missing file shows that the worker did not even create a database, which the 404s below
    // could not tell.
    EXPECT_FALSE(std::filesystem::exists(scorer.DataDir() / "quillora-services.sqlite3"));
    auto client = scorer.Client();
    EXPECT_EQ(Status(client.Get("/SarvettoAPI/api/Lesson/L101")), 404);
    EXPECT_EQ(Status(client.Get("/dailysentence/2018/05/01.json")), 404);
    EXPECT_EQ(Status(client.Get("/media/lessons/M101/all.mp3")), 404);
#if defined(QUILLORA_TEST_WITH_SCORER)
    EXPECT_TRUE(scorer.Server().ScorerMounted());
    // The empty stext is refused by the scorer itself: a 400 here, unlike a 404, proves that the
    // route is mounted.
    EXPECT_EQ(
        Status(client.Post("/api/ERS?stext=", std::string(44, '\0'), "application/x-www-form-urlencoded")),
        400);
#endif
}

TEST(Roles, TheDefaultServesBoth) {
    RunningService all(RoleOptions(ServiceRole::All, false));
    ASSERT_TRUE(all.Started());
    EXPECT_EQ(Health(all), Json::parse(R"({"status":"ok","role":"all","database":"ok"})"));
}

// Create is called directly because the error text is part of what is checked, so the test fills
// in by hand what the service needs to start.
TEST(Roles, AScorerWorkerWithoutTheScorerIsRefused) {
    auto options = RoleOptions(ServiceRole::Scorer, false);
    options.dataDir = MakeTempDir();
    options.contentDir = TestContentDir();
    options.port = 0;
    options.log = [](const std::string&) {};
    std::string error;
    EXPECT_FALSE(ServiceServer::Create(options, &error));
    EXPECT_NE(error.find("scorer"), std::string::npos) << error;
    std::filesystem::remove_all(options.dataDir);
}

// Both services get the same mediaCacheDir but keep separate data directories, so a file under
// either data directory would show that the shared one was bypassed.
TEST(SharedMediaCache, ASpeechFileMadeByOneReplicaIsServedByAnother) {
    const auto shared = MakeTempDir();
    auto options = RoleOptions(ServiceRole::Api, false);
    options.mediaCacheDir = shared;
    RunningService first(options);
    RunningService second(options);
    ASSERT_TRUE(first.Started() && second.Started());
    const std::string path = "/media/lessons/M101/sentence-1.mp3";
    auto a = first.Client();
    const auto made = a.Get(path);
    ASSERT_EQ(Status(made), 200);
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(shared / "speech"))
        files.push_back(entry.path());
    // Must stop the test on failure, since the next line reads files[0].
    ASSERT_EQ(files.size(), 1u) << "made once, under its final name, nothing half-written left";
    EXPECT_EQ(files[0].extension(), ".mp3");
    // The second replica finds it instead of making it again: nothing appears in its own data.
    auto b = second.Client();
    const auto found = b.Get(path);
    ASSERT_EQ(Status(found), 200);
    EXPECT_EQ(found->body, made->body);
    EXPECT_FALSE(std::filesystem::exists(second.DataDir() / "media"));
    EXPECT_FALSE(std::filesystem::exists(first.DataDir() / "media"));
    std::filesystem::remove_all(shared);
}

#if defined(QUILLORA_TEST_WITH_SCORER)
// The worker's reply names the kept recording and its image by URL, and each of them is then
// fetched from the other worker.
TEST(SharedMediaCache, ARecordingKeptByOneScorerWorkerIsServedByAnother) {
    const auto shared = MakeTempDir();
    auto options = RoleOptions(ServiceRole::Scorer, true);
    options.mediaCacheDir = shared;
    RunningService first(options);
    RunningService second(options);
    ASSERT_TRUE(first.Started() && second.Started());
    // 8000 zero samples at 8000 Hz make one second of audio.
    const scorer::PcmAudio silence{std::vector<std::int16_t>(8000, 0), 8000};
    auto a = first.Client();
    const auto scored =
        a.Post("/api/ERS?stext=Hello", scorer::EncodeWav(silence), "application/x-www-form-urlencoded");
    ASSERT_EQ(Status(scored), 200) << (scored ? scored->body : "");
    const auto reply = Json::parse(scored->body);
    for (const char* key : {"AudioUrl", "ImageUrl"}) {
        const std::string url = reply[key];
        // Only the path is kept, because any host and port in the URL would be those of the first
        // worker. A URL without that path makes substr throw, which fails the test.
        const auto path = url.substr(url.find("/api/ERS/media/"));
        auto b = second.Client();
        const auto kept = b.Get(path);
        EXPECT_EQ(Status(kept), 200) << key;
    }
    std::filesystem::remove_all(shared);
}
#endif

}  // namespace
}  // namespace quillora::services::testing
