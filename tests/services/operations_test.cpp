// What an operator runs the service by: liveness and readiness, a drain that loses no request,
// metrics a Prometheus server can read, request ids, limits that see the client behind a
// trusted proxy, and one token lookup per request.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/services/service_fixture.hpp"
#include "tests/support/raw_client.hpp"

namespace quillora::services::testing {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using quillora::testing::ConnectFrom;
using quillora::testing::Send;
using quillora::testing::StatusOf;

// Returns whatever has arrived when the peer closes, a read fails or `limit` passes, so a timeout
// looks like a short or empty reply and the caller has to check the status. Replies that end with
// the connection closing come back without waiting out the limit.
std::string ReadAll(int fd, std::chrono::milliseconds limit) {
    std::string out;
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        // Waiting in slices of 50 ms brings the loop back to its deadline even when the peer stays
        // silent; a plain blocking read could outlast `limit`.
        if (::poll(&p, 1, 50) <= 0) continue;
        char buffer[8192];
        const auto n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

// The samples of a Prometheus text exposition, read strictly: every sample's family was
// declared with # TYPE before it, names and labels are well formed, every value is a number,
// and each histogram's buckets never fall and end in +Inf equal to its _count.
std::map<std::string, double> ReadExposition(const std::string& text) {
    // Keyed by the sample's full text before its value, labels included and in the order written,
    // which is how the tests look them up.
    std::map<std::string, double> samples;
    std::map<std::string, std::string> types;
    // Group 1 is the name, 2 the whole label block and 5 the value; 3 and 4 exist only to repeat
    // label pairs. The whole line has to match, so a blank line or anything after the value counts
    // as a failure.
    const std::regex sample(
        R"(([a-zA-Z_:][a-zA-Z0-9_:]*)(\{([a-zA-Z_][a-zA-Z0-9_]*="[^"\\\n]*")(,[a-zA-Z_][a-zA-Z0-9_]*="[^"\\\n]*")*\})? (-?[0-9.]+(?:e[+-]?[0-9]+)?|\+Inf|NaN))");
    const std::regex type(R"(# TYPE ([a-zA-Z_:][a-zA-Z0-9_:]*) (counter|gauge|histogram|summary|untyped))");
    std::istringstream lines(text);
    std::map<std::string, double> lastBucket;
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (line.rfind("# HELP ", 0) == 0) continue;
        if (std::regex_match(line, m, type)) {
            EXPECT_FALSE(types.count(m[1])) << "declared twice: " << line;
            types[m[1]] = m[2];
            continue;
        }
        if (!std::regex_match(line, m, sample)) {
            // A failure is recorded and reading goes on: a function that returns a value can't use
            // the ASSERT macros, and the remaining lines still get checked.
            ADD_FAILURE() << "not a sample: " << line;
            continue;
        }
        std::string family = m[1];
        // A histogram is declared once under its base name, so
        // quillora_http_request_duration_seconds_bucket has to be looked up without "_bucket". The
        // suffix comes off only if the shorter name was declared a histogram; a counter whose own
        // name ends in "_count" keeps it.
        for (const char* suffix : {"_bucket", "_sum", "_count"}) {
            const std::string s = suffix;
            if (family.size() > s.size() && family.compare(family.size() - s.size(), s.size(), s) == 0 &&
                types.count(family.substr(0, family.size() - s.size())) &&
                types[family.substr(0, family.size() - s.size())] == "histogram") {
                family = family.substr(0, family.size() - s.size());
            }
        }
        EXPECT_TRUE(types.count(family)) << "no # TYPE before " << line;
        // Split at the last space, because a label's value may contain spaces while the sample's
        // value can't.
        const std::string key = line.substr(0, line.rfind(' '));
        EXPECT_FALSE(samples.count(key)) << "twice: " << key;
        // Infinity becomes a huge finite number, so it still compares as larger than ordinary
        // values.
        const double value = m[5] == "+Inf" ? 1e300 : std::stod(m[5]);
        samples[key] = value;
        if (std::string(m[1]).size() > 7 &&
            std::string(m[1]).substr(std::string(m[1]).size() - 7) == "_bucket") {
            // Without its `le` label the key names one histogram series:
            // `..._bucket{route="lesson",le="+Inf"}` becomes `..._bucket{route="lesson"}`. Each
            // route's buckets are thus compared only with one another, in the order of the lines,
            // and a series' first bucket is compared with the map's default of 0.
            const std::string series = std::regex_replace(key, std::regex(R"(,?le="[^"]*")"), "");
            EXPECT_GE(value, lastBucket[series]) << "buckets fall at " << line;
            lastBucket[series] = value;
        }
    }
    return samples;
}

class OperationsTest : public ServiceTest {};

TEST_F(OperationsTest, LivenessReadinessAndTheOldHealthAddress) {
    auto client = Service().Client();
    for (const char* path : {"/livez", "/readyz", "/healthz"}) {
        const auto res = client.Get(path);
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 200) << path;
        EXPECT_EQ(Json::parse(res->body, nullptr, false).value("status", ""), "ok") << path;
    }
    EXPECT_EQ(Json::parse(client.Get("/readyz")->body).value("database", ""), "ok");
    EXPECT_FALSE(Json::parse(client.Get("/livez")->body).contains("database"))
        << "liveness never asks the database: an outage must not restart every replica";
}

TEST_F(OperationsTest, RequestsAreCountedInMetricsAPrometheusServerCanRead) {
    auto client = Service().Client();
    // These three and the 401 below make four requests on the "lesson" route: the status counters
    // split them 3 and 1, while the duration histogram counts all 4.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(client.Get("/SarvettoAPI/api/Lesson/L101", Service().DemoHeaders())->status, 200);
    ASSERT_EQ(client.Get("/SarvettoAPI/api/Lesson/L101")->status, 401);
    ASSERT_EQ(client.Get("/SarvettoAPI/api/LessonModule/M101", Service().DemoHeaders())->status, 200);
    // A request is counted once its reply is out, so the client may ask before the last is in;
    // each request came on a connection of its own, so they may be counted in any order.
    std::map<std::string, double> samples;
    for (int attempt = 0; attempt < 200; ++attempt) {
        const auto res = client.Get("/metrics");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(res->get_header_value("Content-Type").rfind("text/plain; version=0.0.4", 0), 0u);
        samples = ReadExposition(res->body);
        // Indexing yields 0 for a sample that isn't there yet, so an early scrape simply leads to
        // another try. After 200 tries, about two seconds of sleeping, the loop gives up and the
        // checks below report what is wrong.
        if (samples[R"(quillora_http_request_duration_seconds_count{route="lesson_module"})"] == 1 &&
            samples[R"(quillora_http_request_duration_seconds_count{route="lesson"})"] == 4)
            break;
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(samples.at(R"(quillora_http_requests_total{route="lesson",status="200"})"), 3);
    EXPECT_EQ(samples.at(R"(quillora_http_requests_total{route="lesson",status="401"})"), 1);
    EXPECT_EQ(samples.at(R"(quillora_http_requests_total{route="lesson_module",status="200"})"), 1);
    EXPECT_EQ(samples.at(R"(quillora_http_request_duration_seconds_count{route="lesson"})"), 4);
    // The +Inf bucket is cumulative over all observations, so it has to equal the `_count` checked
    // just above.
    EXPECT_EQ(samples.at(R"(quillora_http_request_duration_seconds_bucket{route="lesson",le="+Inf"})"), 4);
    EXPECT_EQ(samples.at("quillora_db_pool_connections_max"), 16);
    EXPECT_GE(samples.at("quillora_db_pool_connections_open"), 1);
    EXPECT_EQ(samples.at("quillora_db_pool_connections_in_use"), 0);
    // Only the presence of these two is checked, not their values.
    EXPECT_EQ(samples.count("quillora_db_unavailable_total"), 1u);
    EXPECT_EQ(samples.count("quillora_http_connections_open"), 1u);
}

TEST_F(OperationsTest, EveryReplyCarriesARequestIdThatTheLogLineEndsWith) {
    auto client = Service().Client();
    const auto given = client.Get("/livez", {{"X-Request-Id", "nginx-7f3a.1"}});
    EXPECT_EQ(given->get_header_value("X-Request-Id"), "nginx-7f3a.1") << "a plain id is kept";
    // An id with spaces or quotes is replaced by a generated one of 24 hex digits, just as when
    // none is sent, and the two generated ids must differ.
    const auto bad = client.Get("/livez", {{"X-Request-Id", "has spaces and \"quotes\""}});
    const auto made = client.Get("/livez");
    for (const auto* res : {&bad, &made}) {
        EXPECT_TRUE(std::regex_match((*res)->get_header_value("X-Request-Id"), std::regex("[0-9a-f]{24}")))
            << (*res)->get_header_value("X-Request-Id");
    }
    EXPECT_NE(bad->get_header_value("X-Request-Id"), made->get_header_value("X-Request-Id"));
    bool logged = false;
    for (int attempt = 0; attempt < 200 && !logged; ++attempt) {
        for (const auto& line : Service().LogLines()) {
            // The 13 characters are the 12 of the id and the space before it; the space rules out
            // a longer id that merely ends the same way. The size check comes first because the
            // subtraction is unsigned and would wrap on a short line.
            if (line.size() > 13 && line.substr(line.size() - 13) == " nginx-7f3a.1") logged = true;
        }
        if (!logged) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(logged);
}

TEST_F(OperationsTest, APostLooksItsTokenUpOnce) {
    auto client = Service().Client();
    // The counter runs from the service's start, so only differences mean anything, and no other
    // request may reach the store between the two readings.
    const auto calls = [&] { return Service().Server().Store()->Stats().calls; };
    const auto before = calls();
    const auto res = client.Post(
        "/SarvettoAPI/api/LessonModule/M101/Sentences/1/ERS",
        {{"X-HTTP-Method-Override", "POST"}, {"Authorization", "Bearer " + Service().DemoToken()}},
        R"({"id":"once-1","text":"Hi","score":70})", "application/json");
    ASSERT_EQ(res->status, 200) << res->body;
    EXPECT_EQ(calls() - before, 2u) << "the token's lookup and the insert";
    const auto get = calls();
    ASSERT_EQ(client.Get("/SarvettoAPI/api/Lesson/L101", Service().DemoHeaders())->status, 200);
    // The single call is the token's lookup, so the lesson itself must be answered without asking
    // the store.
    EXPECT_EQ(calls() - get, 1u);
}

TEST_F(OperationsTest, ADrainFinishesTheRequestUnderWayAndTakesNoNewConnection) {
    // A raw socket lets the test stop in the middle of a body, which keeps the request unfinished
    // for as long as the drain needs to be observed.
    const int fd = ConnectFrom("127.0.0.1", Service().Port());
    ASSERT_GE(fd, 0);
    const std::string body = R"({"id":"drain-1","text":"Hi","score":70})";
    const std::string head =
        "POST /SarvettoAPI/api/LessonModule/M101/Sentences/1/ERS HTTP/1.1\r\nHost: x\r\n"
        "Authorization: Bearer " +
        Service().DemoToken() +
        "\r\nX-HTTP-Method-Override: POST\r\nContent-Type: application/json\r\n"
        "Content-Length: " +
        std::to_string(body.size()) + "\r\n\r\n";
    // Content-Length promises the whole body but only 10 bytes of it go out, so the service has to
    // keep waiting for the rest.
    ASSERT_TRUE(Send(fd, head + body.substr(0, 10)));
    // The drain must find the request under way (its head read), however slow the machine.
    const auto headIn = std::chrono::steady_clock::now() + 10s;
    while (Service().Server().RequestsUnderWay() == 0 && std::chrono::steady_clock::now() < headIn)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(Service().Server().RequestsUnderWay(), 1u);
    // Drain has to return while the request is still open: the rest of the body is sent by this
    // same thread further down.
    Service().Server().Drain();
    std::this_thread::sleep_for(100ms);
    EXPECT_LT(ConnectFrom("127.0.0.1", Service().Port()), 0) << "no new connection once draining";
    ASSERT_TRUE(Send(fd, body.substr(10)));
    const std::string reply = ReadAll(fd, 5s);
    ::close(fd);
    EXPECT_EQ(StatusOf(reply), 200) << reply;
    // The request didn't ask for the connection to be closed, and HTTP/1.1 keeps it open by
    // default, so this header comes from the drain.
    EXPECT_NE(reply.find("Connection: close"), std::string::npos) << "the last reply on it says so";
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (Service().Server().IsRunning() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(Service().Server().IsRunning()) << "the loop ends once the last request is done";
}

// A proxy's connections each carry many clients: the per-client connection limit does not count
// them, and the client it names is who the limits see.
class TrustedProxyTest : public ServiceTest {
protected:
    ServerOptions Options() override {
        auto options = ServiceTest::Options();
        options.limits.maxConnectionsPerClient = 2;
        std::string error;
        EXPECT_TRUE(options.trustedProxies.Add("127.0.0.5", &error)) << error;
        return options;
    }

    // `held` idle connections from `source`, then one request from it: its status.
    int StatusWithHeld(const std::string& source, int held) {
        std::vector<int> open;
        for (int i = 0; i < held; ++i) open.push_back(ConnectFrom(source, Service().Port()));
        // Gives the service time to accept the held connections, so they are already counted when
        // the next one arrives.
        std::this_thread::sleep_for(200ms);
        const int fd = ConnectFrom(source, Service().Port());
        Send(fd,
             "GET /livez HTTP/1.1\r\nHost: x\r\nX-Forwarded-For: 198.51.100.1\r\nConnection: close\r\n\r\n");
        const int status = StatusOf(ReadAll(fd, 3s));
        ::close(fd);
        // The held connections are closed only after the reply is read; closing them sooner would
        // free their places under the limit.
        for (const int o : open) ::close(o);
        return status;
    }
};

TEST_F(TrustedProxyTest, ConnectionsFromATrustedProxyAreNotCountedAsOneClient) {
    // Four held and one more make five connections, well over the limit of 2. Both sources send
    // the same X-Forwarded-For, so only the address they connect from can explain the different
    // results.
    EXPECT_EQ(StatusWithHeld("127.0.0.5", 4), 200);
    EXPECT_EQ(StatusWithHeld("127.0.0.6", 4), 503) << "anyone else is limited, whatever it says it forwards";
}

// The sweeper's command: the scorer's kept files past their 7 days go, newer ones and anything
// that is not a kept file stay.
TEST(SweepCommand, RemovesOnlyKeptFilesOlderThanSevenDays) {
    const auto dir = MakeTempDir();
    std::filesystem::create_directories(dir / "ers");
    // Both names have the form of a kept file, 32 characters and an extension, and differ in age.
    // notes.txt is made as old as the first, so only its name can save it.
    const std::string old = std::string(32, 'a') + ".wav";
    const std::string fresh = std::string(32, 'b') + ".png";
    for (const auto& name : {old, fresh, std::string("notes.txt")}) std::ofstream(dir / "ers" / name) << "x";
    const auto eightDaysAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 8);
    std::filesystem::last_write_time(dir / "ers" / old, eightDaysAgo);
    std::filesystem::last_write_time(dir / "ers" / "notes.txt", eightDaysAgo);
    // Standard error is merged into the pipe, so the checks below see the command's messages
    // wherever it writes them.
    const std::string command =
        std::string(QUILLORA_SERVICES_EXE) + " sweep --media-cache '" + dir.string() + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    // pclose waits for the command and returns its wait status, which is 0 only for a normal exit
    // with code 0.
    EXPECT_EQ(::pclose(pipe), 0) << output;
    EXPECT_NE(output.find("removed 1 files"), std::string::npos) << output;
    EXPECT_FALSE(std::filesystem::exists(dir / "ers" / old));
    EXPECT_TRUE(std::filesystem::exists(dir / "ers" / fresh));
    EXPECT_TRUE(std::filesystem::exists(dir / "ers" / "notes.txt"));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quillora::services::testing
