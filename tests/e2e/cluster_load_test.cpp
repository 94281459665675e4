// Under load through nginx, one API replica killed outright mid-run and restarted: no record
// answered 200 is lost or stored twice. Runs for 20 s, so it is labelled slow.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "tests/e2e/cluster_fixture.hpp"

namespace quillora::testing {
namespace {

using nlohmann::json;

// 64 clients post learning records through nginx for 20 s; one API replica is killed outright
// a few seconds in and restarted a few seconds later. Every record answered 200 is stored
// exactly once and is the record that was sent; every other was answered with an error (or
// not at all), and posting those again stores each once.
TEST(ClusterLoad, AKilledReplicaLosesNoAcknowledgedRecordAndStoresNoneTwice) {
    RunningCluster cluster(2, 1);
    QUILLORA_START_CLUSTER(cluster);
    constexpr int kClients = 64;
    const auto runFor = std::chrono::seconds(20);
    const httplib::Headers headers{{"X-HTTP-Method-Override", "POST"},
                                   {"Authorization", "Bearer " + cluster.Token()}};
    const auto body = [](const std::string& id, int n) {
        return json{
            {"id", id}, {"text", "line " + std::to_string(n)}, {"score", n % 100}, {"wordScores", {n % 100}}}
            .dump();
    };
    const auto path = [](int n) {
        return "/SarvettoAPI/api/LessonModule/M101/Sentences/" + std::to_string(n % 12 + 1) + "/ERS";
    };

    std::mutex mutex;
    std::set<std::string> acknowledged;
    std::map<std::string, int> unanswered;  // id -> its number, for the second round
    std::atomic<int> wrongReplies{0};
    std::atomic<bool> go{false};
    const auto end = std::chrono::steady_clock::now() + runFor;
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", cluster.Port());
            client.set_keep_alive(true);
            client.set_read_timeout(30);
            while (!go) std::this_thread::yield();
            for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
                const int n = c * 100000 + i;
                const std::string id = "load-" + std::to_string(c) + "-" + std::to_string(i);
                const auto res = client.Post(path(n), headers, body(id, n), "application/json");
                std::lock_guard lock(mutex);
                if (res && res->status == 200) {
                    const auto data = json::parse(res->body, nullptr, false)["data"];
                    if (data.value("scorerId", "") != id) ++wrongReplies;
                    acknowledged.insert(id);
                } else {
                    unanswered[id] = n;
                }
            }
        });
    }
    go = true;
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const pid_t victim = cluster.ReplicaPid("api-1");
    ASSERT_GT(victim, 0);
    ASSERT_EQ(::kill(victim, SIGKILL), 0);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    std::string restarted;
    EXPECT_EQ(cluster.Script({"restart", "api-1"}, &restarted), 0) << restarted;
    for (auto& client : clients) client.join();
    EXPECT_EQ(wrongReplies, 0) << "a 200 always carries the record that was sent";
    ASSERT_GT(acknowledged.size(), 1000u) << "the load ran";

    std::map<std::string, int> stored;
    for (const auto& row : cluster.Query("SELECT scorer_id, COUNT(*) FROM records GROUP BY scorer_id")) {
        const auto bar = row.find('|');
        ASSERT_NE(bar, std::string::npos) << row;
        stored[row.substr(0, bar)] = std::stoi(row.substr(bar + 1));
    }
    for (const auto& id : acknowledged) EXPECT_EQ(stored[id], 1) << id;
    for (const auto& [id, count] : stored) {
        EXPECT_EQ(count, 1) << id;
        EXPECT_TRUE(acknowledged.count(id) || unanswered.count(id)) << "stored but never sent: " << id;
    }

    // The records without a 200 again, as a client would retry them: each ends up stored once.
    httplib::Client client("127.0.0.1", cluster.Port());
    client.set_read_timeout(30);
    for (const auto& [id, n] : unanswered) {
        bool ok = false;
        for (int attempt = 0; attempt < 5 && !ok; ++attempt) {
            const auto res = client.Post(path(n), headers, body(id, n), "application/json");
            ok = res && res->status == 200;
        }
        EXPECT_TRUE(ok) << id;
    }
    const auto total = cluster.Query("SELECT COUNT(*), COUNT(DISTINCT scorer_id) FROM records");
    const std::string expected = std::to_string(acknowledged.size() + unanswered.size());
    EXPECT_EQ(total, std::vector<std::string>{expected + "|" + expected});
    std::cout << "[          ] " << acknowledged.size() << " records answered 200, " << unanswered.size()
              << " answered with an error while a replica was killed\n";
}

}  // namespace
}  // namespace quillora::testing
