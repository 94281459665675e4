// The backend as scripts/cluster runs it: PostgreSQL, API replicas and scorer workers behind
// nginx. Refusals are the same through nginx as directly, and a database that goes away gives
// 503 and comes back by itself.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "tests/e2e/cluster_fixture.hpp"
#include "tests/support/raw_client.hpp"

namespace quillora::testing {
namespace {

using nlohmann::json;
using quillora::testing::ConnectFrom;
using quillora::testing::Send;
using quillora::testing::StatusOf;

// `request` exactly as given; the JSON of a chunked body is taken from between its size lines.
RawReply SendRawJson(int port, const std::string& request) {
    RawReply reply = SendRaw(port, request, 20);
    if (const auto open = reply.body.find('{'); open != std::string::npos) {
        // Keeps the text from the first brace to the last. A chunked body such as "a", {"code":0},
        // "0" on separate lines becomes {"code":0}, which can be compared with a reply that was
        // sent unchunked. A body without a brace stays as it is.
        reply.body = reply.body.substr(open, reply.body.rfind('}') - open + 1);
    }
    return reply;
}

// `extra` is whole header lines, each with its own \r\n. The server is asked to close the
// connection, which marks the end of the reply for a client that reads raw bytes.
std::string Get(const std::string& path, const std::string& extra = "") {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "Connection: close\r\n\r\n";
}

// One request sent as raw text to both the replica and nginx. An HTTP client library might tidy up
// the dots, slashes and backslashes in a path before sending, and those are what several cases are
// about.
struct ParityCase {
    const char* name;
    const char* target;  // "api" or "scorer": the replica that answers it directly
    std::string request;
};

TEST(Cluster, RefusalsAreTheSameThroughNginxAsDirectly) {
    RunningCluster cluster(1, 1);
    QUILLORA_START_CLUSTER(cluster);
    const std::string auth = "Authorization: Bearer " + cluster.Token() + "\r\n";
    const std::string record = "/SarvettoAPI/api/LessonModule/M101/Sentences/1/ERS";
    const std::string tooLong = std::to_string((16u << 20) + 1);
    const std::vector<ParityCase> cases{
        {"Known", "api", Get("/SarvettoAPI/api/Lesson/L101", auth)},
        {"NoToken", "api", Get("/SarvettoAPI/api/Lesson/L101")},
        {"UnknownToken", "api", Get("/SarvettoAPI/api/Lesson/L101", "Authorization: Bearer nope\r\n")},
        {"OtherScheme", "api",
         Get("/SarvettoAPI/api/Learner/Records", "Authorization: Basic " + cluster.Token() + "\r\n")},
        {"DotDot", "api", Get("/media/lessons/../../etc/passwd")},
        {"EncodedDots", "api", Get("/media/%2e%2e/%2e%2e/etc/passwd")},
        {"EncodedSlash", "api", Get("/media/lessons%2fM101%2fall.mp3")},
        {"DoubledSlash", "api", Get("/media//lessons/M101/all.mp3")},
        {"DotDotInTheService", "api", Get("/SarvettoAPI/api/Lesson/L101/../L102", auth)},
        {"Backslash", "api", Get("/media/lessons\\..\\x")},
        {"UnknownMedia", "api", Get("/media/lessons/M101/none.mp3")},
        {"RecordTooLong", "api",
         "POST " + record + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + auth + "Content-Type: application/json\r\n" +
             "Content-Length: " + tooLong + "\r\nConnection: close\r\n\r\n"},
        {"RecordNotJson", "api",
         "POST " + record + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + auth +
             "X-HTTP-Method-Override: POST\r\nContent-Type: application/json\r\nContent-Length: 8\r\n"
             "Connection: close\r\n\r\nnot json"},
        {"RecordNoToken", "api",
         "POST " + record +
             " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
             "Connection: close\r\n\r\n{}"},
        {"ScoringTooLong", "scorer",
         "POST /api/ERS?stext=Hi HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + tooLong +
             "\r\nConnection: close\r\n\r\n"},
        {"ScoringWithoutText", "scorer",
         "POST /api/ERS HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 4\r\nConnection: close\r\n\r\nRIFF"},
        {"ScoringMediaTraversal", "scorer", Get("/api/ERS/media/..%2f..%2fdemo-token")},
    };
    // What nginx adds on its way to a scorer worker.
    const std::string scorerAuth = "\r\nAuthorization: Bearer " + cluster.ScorerToken();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int direct = cluster.ReplicaPort(std::string(c.target) + "-1");
        std::string request = c.request;
        if (std::string(c.target) == "scorer") request.insert(request.find("\r\n"), scorerAuth);
        const auto there = SendRawJson(direct, request);
        const auto through = SendRawJson(cluster.Port(), c.request);
        ASSERT_NE(there.status, 0);
        EXPECT_EQ(through.status, there.status) << through.body << " / " << there.body;
        const auto a = json::parse(there.body, nullptr, false);
        const auto b = json::parse(through.body, nullptr, false);
        EXPECT_FALSE(b.is_discarded()) << "a JSON body through nginx too: " << through.body;
        if (!a.is_discarded() && !b.is_discarded()) {
            EXPECT_EQ(b.value("code", 0), a.value("code", 0));
            EXPECT_EQ(b.contains("data"), a.contains("data")) << "the same shape of reply";
        }
    }
    // Past nginx, straight to a scorer worker, without its token: refused before the body.
    const auto bypass =
        SendRawJson(cluster.ReplicaPort("scorer-1"),
                    "POST /api/ERS?stext=Hi HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 4\r\n"
                    "Connection: close\r\n\r\nRIFF");
    EXPECT_EQ(bypass.status, 401) << bypass.body;
    // A chunked body that grows past the limit: refused either way, and nothing stored.
    std::string chunked =
        "POST " + record + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + auth +
        "X-HTTP-Method-Override: POST\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    const std::string chunk(1 << 20, ' ');
    for (int i = 0; i < 17; ++i) chunked += "100000\r\n" + chunk + "\r\n";
    chunked += "0\r\n\r\n";
    const auto chunkedReply = SendRawJson(cluster.Port(), chunked);
    EXPECT_TRUE(chunkedReply.status == 413 || chunkedReply.status == 400) << chunkedReply.status;
    EXPECT_EQ(cluster.Query("SELECT COUNT(*) FROM records"), std::vector<std::string>{"0"});
}

TEST(Cluster, ADatabaseThatGoesAwayGives503AndComesBack) {
    RunningCluster cluster(2, 1);
    QUILLORA_START_CLUSTER(cluster);
    httplib::Client client("127.0.0.1", cluster.Port());
    // A request that hangs ends after 30 s with an empty result, which the checks on `res` below
    // report as a failure.
    client.set_read_timeout(30);
    const httplib::Headers auth{{"Authorization", "Bearer " + cluster.Token()},
                                {"X-HTTP-Method-Override", "GET"}};
    // Shows that the lesson can be read while the database is up, so the 503 that follows comes
    // from stopping it.
    ASSERT_EQ(client.Get("/SarvettoAPI/api/Lesson/L101", auth)->status, 200);
    ASSERT_EQ(cluster.Script({"stop-db"}), 0);
    // Every replica, more than once each: the answer is the service's 503, not nginx's 502.
    for (int i = 0; i < 6; ++i) {
        const auto res = client.Get("/SarvettoAPI/api/Lesson/L101", auth);
        ASSERT_TRUE(res) << "answered, not hung";
        EXPECT_EQ(res->status, 503);
        EXPECT_EQ(json::parse(res->body, nullptr, false).value("code", 0), 503) << res->body;
        // The header tells a client to wait one second before trying again, which marks the
        // failure as a passing one.
        EXPECT_EQ(res->get_header_value("Retry-After"), "1");
    }
    EXPECT_EQ(client.Get("/healthz")->status, 503);
    // What needs no database goes on.
    EXPECT_EQ(client.Get("/dailysentence/2018/05/01.json")->status, 200);
    // The two health addresses differ while the database is down: /healthz reports 503 and the
    // scorer's own stays at 200.
    EXPECT_EQ(client.Get("/healthz/scorer")->status, 200);
    ASSERT_EQ(cluster.Script({"start-db"}), 0);
    // There is no waiting or retrying here: the very first request after start-db returns has to
    // succeed. Six requests again, so that both replicas get a turn at showing they have found the
    // database again.
    for (int i = 0; i < 6; ++i) {
        const auto res = client.Get("/SarvettoAPI/api/Lesson/L101", auth);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200) << "without restarting the replicas";
    }
    EXPECT_EQ(client.Get("/healthz")->status, 200);
}

// 140 learners at once, each from an address of its own: through nginx every replica sees
// nginx's one address, yet none is refused, since the replicas trust nginx to name the client
// and nginx limits each client itself.
TEST(Cluster, TheLimitsCountEachClientNotNginx) {
    RunningCluster cluster(1, 1);
    QUILLORA_START_CLUSTER(cluster);
    constexpr int kClients = 140;  // more than the 128 connections one address may hold
    std::vector<int> sockets;
    for (int i = 0; i < kClients; ++i) {
        const int fd = ConnectFrom("127.0.1." + std::to_string(i + 1), cluster.Port());
        ASSERT_GE(fd, 0);
        sockets.push_back(fd);
    }
    const std::string request =
        "GET /SarvettoAPI/api/Lesson/L101 HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
        cluster.Token() + "\r\nConnection: close\r\n\r\n";
    // Every request sent before any reply is read: all 140 are in nginx's hands at once.
    for (const int fd : sockets) ASSERT_TRUE(Send(fd, request));
    std::map<int, int> statuses;
    for (const int fd : sockets) {
        std::string reply;
        char buffer[4096];
        for (ssize_t n = 0; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            reply.append(buffer, static_cast<std::size_t>(n));
        ++statuses[StatusOf(reply)];
        ::close(fd);
    }
    EXPECT_EQ(statuses, (std::map<int, int>{{200, kClients}}));
}

TEST(Cluster, EachReplicaSaysWhetherItLivesAndIsReadyAndCountsWhatItServed) {
    RunningCluster cluster(1, 1);
    QUILLORA_START_CLUSTER(cluster);
    httplib::Client api("127.0.0.1", cluster.ReplicaPort("api-1"));
    httplib::Client scorer("127.0.0.1", cluster.ReplicaPort("scorer-1"));
    httplib::Client edge("127.0.0.1", cluster.Port());
    for (auto* client : {&api, &scorer, &edge}) client->set_read_timeout(20);
    const httplib::Headers auth{{"Authorization", "Bearer " + cluster.Token()},
                                {"X-Request-Id", "edge-test-1"}};
    const auto through = edge.Get("/SarvettoAPI/api/Lesson/L101", auth);
    ASSERT_TRUE(through);
    EXPECT_EQ(through->status, 200);
    EXPECT_EQ(through->get_header_value("X-Request-Id"), "edge-test-1")
        << "the client's id goes through nginx";
    const auto made =
        edge.Get("/SarvettoAPI/api/Lesson/L101", {{"Authorization", "Bearer " + cluster.Token()}});
    EXPECT_EQ(made->get_header_value("X-Request-Id").size(), 32u) << "else nginx's own";
    for (auto* client : {&api, &scorer}) {
        EXPECT_EQ(client->Get("/livez")->status, 200);
        EXPECT_EQ(client->Get("/readyz")->status, 200);
    }
    // The database away: the API replica is not ready but alive (a supervisor must not restart it);
    // the scorer needs no database.
    ASSERT_EQ(cluster.Script({"stop-db"}), 0);
    EXPECT_EQ(api.Get("/readyz")->status, 503);
    EXPECT_EQ(api.Get("/livez")->status, 200);
    EXPECT_EQ(scorer.Get("/readyz")->status, 200);
    EXPECT_EQ(edge.Get("/healthz")->status, 503);
    ASSERT_EQ(cluster.Script({"start-db"}), 0);
    EXPECT_EQ(api.Get("/readyz")->status, 200);
    EXPECT_EQ(edge.Get("/metrics")->status, 404) << "scraped on each replica, not through the balancer";

    // What the replica served, in a form Prometheus reads (its own checker, where installed).
    std::string metrics;
    for (int attempt = 0; attempt < 100; ++attempt) {
        metrics = api.Get("/metrics")->body;
        if (metrics.find(R"(quillora_http_requests_total{route="lesson",status="200"} 2)") !=
            std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_NE(metrics.find(R"(quillora_http_requests_total{route="lesson",status="200"} 2)"),
              std::string::npos)
        << metrics;
    // Its own /readyz and the one nginx passed on (/healthz).
    EXPECT_NE(metrics.find(R"(quillora_http_requests_total{route="readyz",status="503"} 2)"),
              std::string::npos);
    EXPECT_NE(metrics.find("quillora_db_unavailable_total "), std::string::npos);
    const std::string scored = scorer.Get("/metrics")->body;
    EXPECT_NE(scored.find("quillora_scoring_queue_capacity "), std::string::npos);
    if (::access("/usr/bin/promtool", X_OK) == 0) {
        for (const std::string* text : std::vector<const std::string*>{&metrics, &scored}) {
            char path[] = "/tmp/quillora-metrics-XXXXXX";
            const int fd = ::mkstemp(path);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::write(fd, text->data(), text->size()), static_cast<ssize_t>(text->size()));
            ::close(fd);
            const std::string command = std::string("/usr/bin/promtool check metrics < ") + path + " 2>&1";
            FILE* pipe = ::popen(command.c_str(), "r");
            std::string said;
            char buffer[512];
            while (pipe && std::fgets(buffer, sizeof buffer, pipe)) said += buffer;
            const int status = pipe ? ::pclose(pipe) : -1;
            ::unlink(path);
            EXPECT_EQ(status, 0) << said;
        }
    }
}

// Clients post records and fetch lessons through nginx while one of the two API replicas is
// restarted: it drains (takes no new connection, finishes what it has), so no request fails.
TEST(Cluster, ARestartDrainsSoNoRequestFails) {
    RunningCluster cluster(2, 1);
    QUILLORA_START_CLUSTER(cluster);
    std::atomic<bool> stop{false};
    std::atomic<int> ok{0};
    std::mutex mutex;
    std::map<int, int> failures;
    std::vector<std::thread> clients;
    for (int c = 0; c < 16; ++c) {
        clients.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", cluster.Port());
            client.set_keep_alive(true);
            client.set_read_timeout(30);
            const httplib::Headers headers{{"Authorization", "Bearer " + cluster.Token()},
                                           {"X-HTTP-Method-Override", c % 2 ? "POST" : "GET"}};
            for (int i = 0; !stop; ++i) {
                const auto res =
                    c % 2 ? client.Post("/SarvettoAPI/api/LessonModule/M101/Sentences/1/ERS", headers,
                                        json{{"id", "drain-" + std::to_string(c) + "-" + std::to_string(i)},
                                             {"text", "Hi"},
                                             {"score", 70}}
                                            .dump(),
                                        "application/json")
                          : client.Get("/SarvettoAPI/api/LessonModule/M101", headers);
                if (res && res->status == 200) {
                    ++ok;
                } else {
                    std::lock_guard lock(mutex);
                    ++failures[res ? res->status : 0];
                }
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::string output;
    EXPECT_EQ(cluster.Script({"restart", "api-1"}, &output), 0) << output;
    std::this_thread::sleep_for(std::chrono::seconds(2));
    stop = true;
    for (auto& t : clients) t.join();
    EXPECT_GT(ok, 100);
    EXPECT_TRUE(failures.empty()) << "failed requests by status: " << ::testing::PrintToString(failures);
}

// A start on a kept directory after a stop: each replica's port is the one it listens on now,
// not the previous run's from the log it appends to, so nginx reaches them again.
TEST(Cluster, AStartAfterAStopServesAgain) {
    RunningCluster cluster(1, 1);
    QUILLORA_START_CLUSTER(cluster);
    std::string output;
    ASSERT_EQ(cluster.Script({"stop"}, &output), 0) << output;
    ASSERT_EQ(
        cluster.Script({"start", "--api", "1", "--scorers", "1", "--port", std::to_string(cluster.Port())},
                       &output),
        0)
        << output;
    httplib::Client edge("127.0.0.1", cluster.Port());
    edge.set_read_timeout(20);
    const auto lesson =
        edge.Get("/SarvettoAPI/api/Lesson/L101", {{"Authorization", "Bearer " + cluster.Token()}});
    ASSERT_TRUE(lesson);
    EXPECT_EQ(lesson->status, 200);
    for (const char* name : {"api-1", "scorer-1"}) {
        httplib::Client replica("127.0.0.1", cluster.ReplicaPort(name));
        const auto live = replica.Get("/livez");
        ASSERT_TRUE(live) << name << " on " << cluster.ReplicaPort(name);
        EXPECT_EQ(live->status, 200) << name;
    }
}

bool Gone(pid_t pid) {
    for (int i = 0; i < 100 && ::kill(pid, 0) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return ::kill(pid, 0) != 0;
}

// A replica that died leaves its pid file behind, and the system may give its pid to anybody's
// process: stop and restart leave such a process alone.
TEST(Cluster, StopAndRestartSignalOnlyTheReplicasTheyStarted) {
    struct Case {
        const char* name;
        const char* replica;  // whose pid file names the stranger
        std::vector<std::string> command;
    };
    const Case cases[] = {
        {"stop", "scorer-1", {"stop"}},
        {"restart", "api-1", {"restart", "api-1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunningCluster cluster(1, 1);
        QUILLORA_START_CLUSTER(cluster);
        const pid_t replica = cluster.ReplicaPid(c.replica);
        ASSERT_GT(replica, 0);
        ASSERT_EQ(::kill(replica, SIGKILL), 0);
        ASSERT_TRUE(Gone(replica));
        pid_t stranger = 0;
        char sleepName[] = "sleep";
        char seconds[] = "60";
        char* argv[] = {sleepName, seconds, nullptr};
        ASSERT_EQ(::posix_spawnp(&stranger, "sleep", nullptr, nullptr, argv, environ), 0);
        std::ofstream(cluster.Dir() / "replicas" / (std::string(c.replica) + ".pid")) << stranger << "\n";
        std::string output;
        EXPECT_EQ(cluster.Script(c.command, &output), 0) << output;
        EXPECT_NE(output.find("not ours: left alone"), std::string::npos) << output;
        int status = 0;
        EXPECT_EQ(::waitpid(stranger, &status, WNOHANG), 0) << "the stranger was signalled";
        if (c.command[0] == "restart") {
            // The replica itself runs again on its port.
            EXPECT_NE(cluster.ReplicaPid(c.replica), stranger);
            httplib::Client again("127.0.0.1", cluster.ReplicaPort(c.replica));
            const auto live = again.Get("/livez");
            ASSERT_TRUE(live);
            EXPECT_EQ(live->status, 200);
        }
        ::kill(stranger, SIGKILL);
        ::waitpid(stranger, &status, 0);
    }
}

}  // namespace
}  // namespace quillora::testing
