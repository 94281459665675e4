// The client's own limits: every request ends by its deadline, a credential never goes over
// plain http to another machine, and TLS peers are verified against the system's authorities
// plus the one QUILLORA_CA_FILE names.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/http/curl_http.hpp"
#include "tests/platform/http/poll_until.hpp"
#include "tests/platform/http/test_server.hpp"
#include "tests/platform/http/test_tls.hpp"
#include "tests/support/test_engine.hpp"

namespace quillora {
namespace {

using namespace std::chrono_literals;
using testing::PollUntil;
using testing::SlowServer;

struct SlowCase {
    const char* name;
    SlowServer::Mode mode;
};

// Each test below runs once per server mode, so a client that copes with silence but not with a
// trickle fails only the Trickle instance.
class Deadlines : public ::testing::TestWithParam<SlowCase> {};

// Neither a server that says nothing nor one that trickles a byte now and then keeps a request
// past its deadline, though the stall rule alone (two minutes here) would wait on the first and
// never end the second.
TEST_P(Deadlines, EndTheRequestWhateverTheServerDoes) {
    SlowServer server(GetParam().mode);
    CurlHttpOptions options;
    // Far longer than the 20 s PollUntil allows, so an end within that limit cannot come from the
    // stall rule. With a stall timeout below 800 ms the silent case could pass without any
    // deadline at work.
    options.stallTimeout = 120s;
    CurlHttp http(options);
    HttpRequestSpec spec{"GET", server.Url("/slow"), {}, std::nullopt};
    spec.deadline = 800ms;
    // Taken before Send, so the measured time covers the whole life of the request.
    const auto started = std::chrono::steady_clock::now();
    const auto request = http.Send(spec);
    ASSERT_TRUE(PollUntil(http, [&] { return request->Done(); })) << "still waiting after 20 s";
    // The lower bound catches a client that fails at once for some other reason, which the
    // Failed() check alone would accept.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 800ms);
    EXPECT_TRUE(request->Response().Failed());
    EXPECT_NE(request->Response().error.find("Timeout"), std::string::npos) << request->Response().error;
    // A request that ended on its deadline must also leave the client's count, or Done() and
    // InFlight() would disagree.
    EXPECT_EQ(http.InFlight(), 0u);
}

// Each kind's deadline, scaled down together: a request without one of its own gets the
// default, and a longer one (a sentence's audio) is not cut at the default.
TEST_P(Deadlines, ARequestWithoutItsOwnGetsTheDefault) {
    SlowServer server(GetParam().mode);
    CurlHttpOptions options;
    options.deadlineScale = 0.02;  // 30 s -> 0.6 s, 60 s -> 1.2 s
    CurlHttp http(options);
    // No deadline is set here, so the default applies. It is sent before the audio request and
    // should end about 0.6 s ahead of it, and the checks below rest on that gap.
    const auto plain = http.Send({"POST", server.Url("/ERS"), {}, BytesOf("RIFF")});
    HttpRequestSpec audio{"GET", server.Url("/a.mp3"), {}, std::nullopt};
    audio.deadline = RequestDeadlines::SentenceAudio;
    const auto longer = http.Send(audio);
    ASSERT_TRUE(PollUntil(http, [&] { return plain->Done(); }));
    EXPECT_TRUE(plain->Response().Failed());
    // Has to follow the first loop directly: that loop returns as soon as `plain` ends, near 0.6
    // s, while `longer` still has about as much time left before its 1.2 s.
    EXPECT_FALSE(longer->Done()) << longer->Response().error;
    // A longer deadline is still a limit, so the audio request must fail as well, well inside the
    // 20 s of PollUntil.
    ASSERT_TRUE(PollUntil(http, [&] { return longer->Done(); }));
    EXPECT_TRUE(longer->Response().Failed());
}

// The last argument turns the case name into the test's suffix, as in
// SlowServers/Deadlines.EndTheRequestWhateverTheServerDoes/Silent. GoogleTest wants these suffixes
// unique and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(SlowServers, Deadlines,
                         ::testing::Values(SlowCase{"Silent", SlowServer::kSilent},
                                           SlowCase{"Trickle", SlowServer::kTrickle}),
                         [](const auto& info) { return std::string(info.param.name); });

// Pins the real, unscaled values, which the scaled test above does not check one by one.
TEST(RequestDeadlines, EveryKindHasOneAndOnlySentenceAudioAndLessonMediaGetLonger) {
    EXPECT_EQ(RequestDeadlines::Default, 30s);
    for (const auto d : {RequestDeadlines::Lesson, RequestDeadlines::Scoring,
                         RequestDeadlines::LearningRecord, RequestDeadlines::DayFile}) {
        EXPECT_EQ(d, 30s);
    }
    EXPECT_EQ(RequestDeadlines::SentenceAudio, 60s);
    // Only the order is fixed: media may take any limit above 60 s without a change here.
    EXPECT_GT(RequestDeadlines::LessonMedia, RequestDeadlines::SentenceAudio);
}

TEST(IsLoopbackHost, OnlyThisMachine) {
    struct Case {
        const char* host;
        bool loopback;
    };
    // The accepted spellings cover letter case, a trailing dot, the whole 127.x.x.x block, and
    // IPv6 with and without brackets, including an IPv4 address mapped into it. The refused ones
    // include "localhost.example" and "127.0.0.1.nip", which a mere prefix comparison would let
    // through.
    const Case cases[] = {
        {"localhost", true},
        {"LOCALHOST", true},
        {"localhost.", true},
        {"127.0.0.1", true},
        {"127.1.2.3", true},
        {"[::1]", true},
        {"::1", true},
        {"[::ffff:127.0.0.1]", true},
        {"128.0.0.1", false},
        {"10.0.0.1", false},
        {"example.com", false},
        {"localhost.example", false},
        {"127.0.0.1.nip", false},
        {"[::2]", false},
        {"", false},
        {"0.0.0.0", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsLoopbackHost(c.host), c.loopback) << c.host;
}

struct CleartextCase {
    const char* name;
    std::string url;
    bool withToken;
    // The expected outcome: true when Send must end the request itself, false when it must let it
    // go ahead.
    bool refused;
};

class Cleartext : public ::testing::TestWithParam<CleartextCase> {};

TEST_P(Cleartext, ACredentialGoesUnencryptedOnlyToThisMachine) {
    const CleartextCase& c = GetParam();
    std::vector<std::string> log;
    CurlHttpOptions options;
    options.connectTimeout = 2s;
    CurlHttp http(options);
    // The callback writes to `log` by reference. `log` is declared before the client and therefore
    // outlives it. The line arrives as a view, and emplace_back makes a string of its own from it.
    http.SetLog([&](std::string_view line) { log.emplace_back(line); });
    // Present in all cases, so the ones that go ahead also show that an ordinary header does not
    // count as a credential.
    HttpHeaders headers = {{"X-HTTP-Method-Override", "GET"}};
    if (c.withToken) headers.push_back({"Authorization", "Bearer s3cret-token"});
    const auto request = http.Send({"GET", c.url, headers, std::nullopt});
    if (c.refused) {
        // Refused before anything is sent: no connection, no name lookup.
        ASSERT_TRUE(request->Done());
        EXPECT_EQ(http.InFlight(), 0u);
        EXPECT_NE(request->Response().error.find("https://"), std::string::npos) << request->Response().error;
        // An ASSERT, because the next lines read log[0], which does not exist in an empty log.
        ASSERT_EQ(log.size(), 1u);
        EXPECT_NE(log[0].find("unencrypted"), std::string::npos) << log[0];
        // The log line may describe the refusal but must not repeat any part of the token.
        EXPECT_EQ(log[0].find("s3cret"), std::string::npos) << log[0];
    } else {
        // GoogleTest evaluates the streamed message only when the check fails, and then the log
        // holds at least one line, so log[0] is not read on an empty log.
        EXPECT_TRUE(log.empty()) << log[0];
        // Nothing polls here, so the request is normally still in flight. If it has already ended,
        // for example because the connection failed, the reason must be something other than the
        // refusal.
        if (!request->Done()) {
            EXPECT_EQ(http.InFlight(), 1u);
        } else {
            EXPECT_EQ(request->Response().error.find("unencrypted"), std::string::npos);
        }
    }
}

// Nothing listens on the port, so an accepted request gets no answer. The outcome is judged by the
// absence of a refusal, not by a reply.
std::string Loopback(const std::string& host) {
    return "http://" + host + ":" + std::to_string(testing::UnusedPort()) + "/SarvettoAPI/api/Lesson/1";
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, Cleartext,
    ::testing::Values(
        CleartextCase{"RemoteHttpWithToken", "http://lessons.example.invalid/api/Lesson/1", true, true},
        CleartextCase{"UpperCaseScheme", "HTTP://lessons.example.invalid/api/Lesson/1", true, true},
        CleartextCase{"LoopbackAsUserOfRemote", "http://127.0.0.1@lessons.example.invalid/api/", true, true},
        CleartextCase{"UserInTheAddress", "http://learner:pw@lessons.example.invalid/api/", false, true},
        CleartextCase{"NoSchemeIsGuessedAsHttp", "lessons.example.invalid/api/Lesson/1", true, true},
        CleartextCase{"PrivateNetwork", "http://192.168.1.20:8780/api/Lesson/1", true, true},
        CleartextCase{"RemoteHttpsWithToken", "https://lessons.example.invalid/api/Lesson/1", true, false},
        CleartextCase{"RemoteHttpWithoutToken", "http://media.example.invalid/0.mp3", false, false},
        CleartextCase{"LoopbackAddress", Loopback("127.0.0.1"), true, false},
        CleartextCase{"LoopbackName", Loopback("localhost"), true, false},
        CleartextCase{"LoopbackIpv6", Loopback("[::1]"), true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A private server with its own authority: refused by default, trusted once QUILLORA_CA_FILE
// names that authority, and still refused under a name its certificate does not carry.
class PrivateAuthority : public ::testing::Test {
protected:
    // The order matters: the server is constructed from the certificate files, so they must be
    // written first, and the route is registered before Start() begins serving.
    void SetUp() override {
        certificates = testing::MakeTestCertificates(dir.Path(), "localhost");
        server = std::make_unique<testing::TlsTestServer>(certificates);
        // Echoes the header back, so the trusted case can prove that the credential arrived over
        // the verified connection.
        server->Routes().Get("/api/Lesson/1", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("lesson for " + req.get_header_value("Authorization"), "text/plain");
        });
        server->Start();
    }
    // The environment belongs to the whole process, so a value left behind would reach the tests
    // that run next.
    void TearDown() override { unsetenv("QUILLORA_CA_FILE"); }

    // Reaches the one server under whichever host name the test picks. It uses EXPECT_TRUE because
    // GoogleTest's ASSERT macros need a function that returns void.
    HttpResponse Fetch(CurlHttp& http, const std::string& host) {
        const std::string url = "https://" + host + ":" + std::to_string(server->Port()) + "/api/Lesson/1";
        const auto request = http.Send({"GET", url, {{"Authorization", "Bearer t"}}, std::nullopt});
        EXPECT_TRUE(PollUntil(http, [&] { return request->Done(); }));
        return request->Response();
    }

    // Declared first and so destroyed last, after the server that was given files in this
    // directory.
    testing::TempDir dir;
    testing::TestCertificates certificates;
    // A pointer, because the server needs the certificates at construction and those exist only
    // once SetUp has made them.
    std::unique_ptr<testing::TlsTestServer> server;
};

TEST_F(PrivateAuthority, IsRefusedWithoutTheSetting) {
    // Clears a value inherited from the shell that runs the tests, which could otherwise change
    // the result.
    unsetenv("QUILLORA_CA_FILE");
    CurlHttp http(CurlHttpOptions::FromEnvironment());
    const HttpResponse r = Fetch(http, "localhost");
    EXPECT_TRUE(r.Failed());
    // No byte of the reply may come through: the connection has to end at the handshake.
    EXPECT_TRUE(r.body.empty());
    EXPECT_NE(r.error.find("certificate"), std::string::npos) << r.error;
}

TEST_F(PrivateAuthority, IsTrustedWithTheSetting) {
    // Must precede FromEnvironment(), which builds the client's options from the variable.
    setenv("QUILLORA_CA_FILE", certificates.caFile.c_str(), 1);
    CurlHttp http(CurlHttpOptions::FromEnvironment());
    const HttpResponse r = Fetch(http, "localhost");
    ASSERT_FALSE(r.Failed()) << r.error;
    EXPECT_EQ(r.Text(), "lesson for Bearer t");
}

TEST_F(PrivateAuthority, IsRefusedUnderAnotherName) {
    // The authority is accepted here, as in the test before, which leaves the host name as the
    // reason for a refusal.
    setenv("QUILLORA_CA_FILE", certificates.caFile.c_str(), 1);
    CurlHttp http(CurlHttpOptions::FromEnvironment());
    // The certificate names "localhost"; the same server reached as 127.0.0.1 is not it.
    const HttpResponse r = Fetch(http, "127.0.0.1");
    EXPECT_TRUE(r.Failed());
    EXPECT_TRUE(r.body.empty());
}

TEST_F(PrivateAuthority, AnUnreadableAuthorityFileTrustsNothingMore) {
    // MakeTestCertificates writes no file of this name, so the path cannot be opened. A bad
    // setting must not switch verification off.
    setenv("QUILLORA_CA_FILE", (dir.Path() / "missing.pem").c_str(), 1);
    CurlHttp http(CurlHttpOptions::FromEnvironment());
    EXPECT_TRUE(Fetch(http, "localhost").Failed());
}

}  // namespace
}  // namespace quillora
