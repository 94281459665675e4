// The backend as scripts/cluster runs it: PostgreSQL, API replicas and scorer workers behind
// nginx. Refusals are the same through nginx as directly, and a database that goes away gives
// 503 and comes back by itself.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "tests/e2e/cluster_fixture.hpp"
#include "tests/support/raw_client.hpp"

namespace quillora::testing {
namespace {

using nlohmann::json;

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
    // 16 * 1048576 + 1 = 16777217, one byte over 16 MiB. The cases that use it announce this
    // length and send no body, so the refusal has to come from the header alone.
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cluster has one replica of each kind, so "api" leads to api-1 and "scorer" to
        // scorer-1.
        const int direct = cluster.ReplicaPort(std::string(c.target) + "-1");
        const auto there = SendRawJson(direct, c.request);
        const auto through = SendRawJson(cluster.Port(), c.request);
        // Without this, two requests that both got no reply would agree on status 0 and pass as
        // the same refusal.
        ASSERT_NE(there.status, 0);
        EXPECT_EQ(through.status, there.status) << through.body << " / " << there.body;
        // With false as the last argument a body that isn't JSON gives a discarded value instead
        // of an exception. The direct reply may be such a body, and then only the statuses are
        // compared; through nginx the body has to be JSON.
        const auto a = json::parse(there.body, nullptr, false);
        const auto b = json::parse(through.body, nullptr, false);
        EXPECT_FALSE(b.is_discarded()) << "a JSON body through nginx too: " << through.body;
        if (!a.is_discarded() && !b.is_discarded()) {
            EXPECT_EQ(b.value("code", 0), a.value("code", 0));
            EXPECT_EQ(b.contains("data"), a.contains("data")) << "the same shape of reply";
        }
    }
    // A chunked body that grows past the limit: refused either way, and nothing stored.
    std::string chunked =
        "POST " + record + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + auth +
        "X-HTTP-Method-Override: POST\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    const std::string chunk(1 << 20, ' ');
    // Each chunk is 0x100000 = 1048576 bytes, so 17 of them make 17 MiB. No header announces the
    // total, so the excess shows only while the body is being read: 16 chunks come to exactly 16
    // MiB and the last one goes over.
    for (int i = 0; i < 17; ++i) chunked += "100000\r\n" + chunk + "\r\n";
    chunked += "0\r\n\r\n";
    const auto chunkedReply = SendRawJson(cluster.Port(), chunked);
    // Two statuses are accepted here, unlike above, where nginx has to give the replica's own
    // status.
    EXPECT_TRUE(chunkedReply.status == 413 || chunkedReply.status == 400) << chunkedReply.status;
    // The cluster began with an empty table and is the one used for the cases above, so the zero
    // covers their refused POSTs as well as the chunked one.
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

}  // namespace
}  // namespace quillora::testing
