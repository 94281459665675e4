/*
 * Runs the curl client against servers on the local machine and checks both ends: the bytes the
 * server received and the response or error the caller sees. Send returns a request that may
 * already be done; otherwise the client has to be polled, which Fetch does until Done. Tests of
 * the exact request text use a server that keeps the raw request and gives one fixed reply. Tests
 * of statuses, delays, redirects and size limits use the fixture's routes, whose handlers share
 * atomics and a locked vector with the test. File addresses are read from a temporary directory
 * made for each test.
 */
#include "platform/http/curl_http.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/http/poll_until.hpp"
#include "tests/platform/http/test_server.hpp"

namespace quillora {
namespace {

using namespace std::chrono_literals;
using testing::PollUntil;
using testing::RawServer;
using testing::TestServer;

// Sends one request and polls the client until it is done, so a test can read the response as if
// the call were synchronous.
HttpResponse Fetch(HttpClient& http, HttpRequestSpec spec) {
    const auto request = http.Send(std::move(spec));
    // ASSERT cannot be used in a function that returns a value, so a request that does not finish
    // is recorded as a failure and its response is returned as it stands.
    EXPECT_TRUE(PollUntil(http, [&] { return request->Done(); }));
    return request->Response();
}

// Splits the head of a raw request into lines, the request line first: "A\r\nB\r\n\r\nbody" gives
// "A" and "B". Without a blank line the whole input is taken as the head, and empty input gives
// one empty line.
std::vector<std::string> HeaderLines(const std::string& raw) {
    std::vector<std::string> lines;
    const std::string head = raw.substr(0, raw.find("\r\n\r\n"));
    std::size_t at = 0;
    // The position may equal the size when the head ends in a line break; substr still accepts
    // that and gives a last, empty line.
    while (at <= head.size()) {
        const std::size_t end = head.find("\r\n", at);
        lines.push_back(head.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 2;
    }
    return lines;
}

std::string BodyOf(const std::string& raw) {
    const std::size_t at = raw.find("\r\n\r\n");
    // The 4 skips the two line breaks that end the head; without them there is no body to return.
    return at == std::string::npos ? std::string() : raw.substr(at + 4);
}

// The length matches the two bytes of "ok". Connection: close tells the client not to use this
// connection again, which suits a server that has just one reply to give.
const std::string kOkReply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";

TEST(CurlHttp, GetSendsTheHeadersExactlyAsGivenAndInOrder) {
    RawServer server(kOkReply);
    CurlHttp http;
    const HttpResponse response =
        Fetch(http, {"GET",
                     server.Url("/SarvettoAPI/api/Lesson/42"),
                     {{"X-HTTP-Method-Override", "GET"}, {"Authorization", "Bearer "}, {"X-Empty", ""}},
                     std::nullopt});
    EXPECT_FALSE(response.Failed()) << response.error;
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.Text(), "ok");
    const std::string raw = server.Request();
    // Host and Accept come from the client itself, ahead of the caller's headers. Comparing the
    // full list also catches any header that nobody asked for, such as a User-Agent.
    const std::vector<std::string> expected = {
        "GET /SarvettoAPI/api/Lesson/42 HTTP/1.1",
        "Host: 127.0.0.1:" + std::to_string(server.Port()),
        "Accept: */*",
        "X-HTTP-Method-Override: GET",
        "Authorization: Bearer ",  // an empty token still sends "Bearer " with its blank
        "X-Empty:",
    };
    // X-Empty is the delicate one: libcurl takes a name with a bare colon as an order to leave
    // that header out, so an empty value has to be passed to it in another form to arrive at all.
    EXPECT_EQ(HeaderLines(raw), expected) << raw;
    EXPECT_EQ(BodyOf(raw), "");
}

TEST(CurlHttp, PostSendsTheBodyWholeWithTheDefaultContentType) {
    RawServer server(kOkReply);
    CurlHttp http;
    // Larger than curl's thresholds for "Expect: 100-continue": a long recording.
    std::vector<std::uint8_t> body(3u << 20);
    // The shift adds one for every 512 bytes, so blocks that would otherwise repeat differ: byte 0
    // is 0 and byte 512 is 1. A block lost, doubled or swapped on the way would then change the
    // comparison below.
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<std::uint8_t>(i * 7 + (i >> 9));
    const HttpResponse response = Fetch(http, {"POST", server.Url("/api/ERS?stext=It%27s+fine."), {}, body});
    EXPECT_FALSE(response.Failed()) << response.error;
    const std::string raw = server.Request();
    // There is no Expect line here, so the comparison fails if curl asks the server for leave
    // before it sends a large body. The query also stays as given: its %27 is not encoded a second
    // time.
    const std::vector<std::string> expected = {
        "POST /api/ERS?stext=It%27s+fine. HTTP/1.1",
        "Host: 127.0.0.1:" + std::to_string(server.Port()),
        "Accept: */*",
        "Content-Length: " + std::to_string(body.size()),
        "Content-Type: application/x-www-form-urlencoded",
    };
    EXPECT_EQ(HeaderLines(raw), expected);
    EXPECT_EQ(BodyOf(raw), std::string(body.begin(), body.end()));
}

TEST(CurlHttp, PostWithTheCallersContentTypeSendsOnlyThat) {
    RawServer server(kOkReply);
    CurlHttp http;
    const std::string json = R"({"id":null,"text":"Hi.","score":90.0,"wordScores":null})";
    const HttpResponse response =
        Fetch(http, {"POST",
                     server.Url("/SarvettoAPI/api/LessonModule/m-42/Sentences/7/ERS"),
                     {{"X-HTTP-Method-Override", "POST"},
                      {"Authorization", "Bearer t0k"},
                      {"Content-Type", "application/json"}},
                     BytesOf(json)});
    EXPECT_FALSE(response.Failed()) << response.error;
    const std::string raw = server.Request();
    // The caller's type takes its place among the caller's headers, before Content-Length, and the
    // form type that a POST otherwise gets is absent; two Content-Type lines would leave the
    // server to choose.
    const std::vector<std::string> expected = {
        "POST /SarvettoAPI/api/LessonModule/m-42/Sentences/7/ERS HTTP/1.1",
        "Host: 127.0.0.1:" + std::to_string(server.Port()),
        "Accept: */*",
        "X-HTTP-Method-Override: POST",
        "Authorization: Bearer t0k",
        "Content-Type: application/json",
        "Content-Length: " + std::to_string(json.size()),
    };
    EXPECT_EQ(HeaderLines(raw), expected);
    EXPECT_EQ(BodyOf(raw), json);
}

TEST(CurlHttp, EmptyPostIsStillAPost) {
    RawServer server(kOkReply);
    CurlHttp http;
    // No body is given at all, which is not the same as leaving the method to follow from the
    // body: it must still go out as POST.
    EXPECT_FALSE(Fetch(http, {"POST", server.Url("/p"), {}, std::nullopt}).Failed());
    const std::vector<std::string> lines = HeaderLines(server.Request());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "POST /p HTTP/1.1");
    // The length of 0 tells the server that no body follows, so it need not wait for one.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Content-Length: 0"), lines.end());
}

TEST(CurlHttp, BlanksAndNonAsciiInTheAddressArePercentEncoded) {
    RawServer server(kOkReply);
    CurlHttp http;
    const HttpResponse r =
        Fetch(http, {"GET", server.Url("/media/a b/caf\xc3\xa9.mp3?temp=temp.mp3"), {}, std::nullopt});
    EXPECT_FALSE(r.Failed()) << r.error;
    const std::vector<std::string> lines = HeaderLines(server.Request());
    ASSERT_FALSE(lines.empty());
    // A raw blank would split the request line, which uses blanks to separate its parts. The
    // accented letter is two bytes in UTF-8 and becomes two escapes, while the slashes and the
    // query stay as they are.
    EXPECT_EQ(lines[0], "GET /media/a%20b/caf%C3%A9.mp3?temp=temp.mp3 HTTP/1.1");
}

TEST(WireUrl, EncodesOnlyWhatAnAddressCannotCarry) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://h/a b", "http://h/a%20b"},
        {"http://h/caf\xc3\xa9", "http://h/caf%C3%A9"},
        {"http://h/x?stext=It%27s+fine.", "http://h/x?stext=It%27s+fine."},
        {"http://h/t\tn\n\x7f", "http://h/t%09n%0A%7F"},
        {"file:///home/a b/myfile.wav", "file:///home/a%20b/myfile.wav"},
        {"", ""},
    };
    // A percent sign is left alone, so an address that is already encoded passes unchanged; a
    // literal percent sign is therefore up to the caller.
    for (const auto& [in, out] : cases) EXPECT_EQ(WireUrl(in), out) << in;
    // Hex digits count in either case, as in %a9, and an escape cut off at the end, here %2, is
    // kept as it stands.
    EXPECT_EQ(PercentDecode("/a%20b/caf%C3%a9%2"), "/a b/caf\xc3\xa9%2");
}

class CurlHttpServed : public ::testing::Test {
protected:
    // The routes are set up before the server starts, so no request can arrive while the table is
    // still being filled.
    void SetUp() override {
        server.Routes().Get("/status/(\\d+)", [](const httplib::Request& req, httplib::Response& res) {
            // The pattern admits only digits, so stoi has a number to read.
            res.status = std::stoi(req.matches[1]);
            res.set_content("status body", "text/plain");
        });
        // A content reader: httplib answers 413 to a form-encoded body (our default type)
        // of more than 8 KiB when it collects the body itself.
        server.Routes().Post("/echo", [this](const httplib::Request&, httplib::Response& res,
                                             const httplib::ContentReader& reader) {
            std::string body;
            reader([&body](const char* data, std::size_t size) {
                body.append(data, size);
                return true;
            });
            {
                // Handlers run on the server's threads while the test reads the same vector.
                std::lock_guard lock(mutex);
                received.push_back(body);
            }
            res.set_content(body, "application/octet-stream");
        });
        server.Routes().Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            // Counts the requests that really reached the server, which the client's own numbers
            // could not show.
            ++slowServed;
            const int now = ++concurrent;
            int seen = maxConcurrent.load();
            // Raises the peak without a lock. A failed exchange loads the current value into seen,
            // so the loop ends once this count is stored or another thread has noted one at least
            // as high.
            while (now > seen && !maxConcurrent.compare_exchange_weak(seen, now)) {}
            // Long enough for requests that are open together to overlap in the handler.
            std::this_thread::sleep_for(200ms);
            // Lowered before the reply leaves, so the next request on the same connection cannot
            // be counted together with this one.
            --concurrent;
            res.set_content("slow", "text/plain");
        });
        server.Routes().Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
            // Says nothing until the test is over, like a server that hangs.
            for (int i = 0; i < 1000 && !finished; ++i) std::this_thread::sleep_for(5ms);
            res.set_content("late", "text/plain");
        });
        server.Routes().Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(5000, 'x'), "text/plain");
        });
        // /bytes/<n>: n bytes with their length; /endless: a chunked reply that never ends;
        // /announced: a length of a gigabyte, then nothing until the test is over.
        server.Routes().Get("/bytes/(\\d+)", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(std::string(std::stoul(req.matches[1]), 'x'), "text/plain");
        });
        server.Routes().Get("/endless", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/json",
                                             [this](std::size_t, httplib::DataSink& sink) {
                                                 static const std::string chunk(16 * 1024, '[');
                                                 // Returning false ends the reply. That happens when
                                                 // the test is over or when a write fails because the
                                                 // client has hung up, so the handler does not
                                                 // outlast its use.
                                                 return !finished && sink.write(chunk.data(), chunk.size());
                                             });
        });
        server.Routes().Get("/announced", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(std::size_t{1} << 30, "application/octet-stream",
                                     [this](std::size_t, std::size_t, httplib::DataSink&) {
                                         // At most 1000 waits of 5 ms, about five seconds, so a
                                         // client that failed to give up would still see the
                                         // transfer end.
                                         for (int i = 0; i < 1000 && !finished; ++i)
                                             std::this_thread::sleep_for(5ms);
                                         return false;
                                     });
        });
        server.Routes().Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("file:///etc/hostname");
        });
        server.Routes().Get("/to-ok", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/status/200");
        });
        server.Start();
    }
    // Lets handlers that are still waiting return now instead of sitting out their full wait while
    // the server shuts down.
    void TearDown() override { finished = true; }

    TestServer server;
    std::mutex mutex;
    std::vector<std::string> received;
    // The number of slow handlers running at this moment; maxConcurrent keeps the highest value it
    // reached.
    std::atomic<int> concurrent{0};
    std::atomic<int> maxConcurrent{0};
    std::atomic<int> slowServed{0};
    std::atomic<bool> finished{false};
};

TEST_F(CurlHttpServed, StatusesOf400AndMoreAreFailuresWithErrorText) {
    struct Case {
        int status;
        const char* error;
    };
    // 399 and 400 stand on either side of the border. Below it the error text is empty even for
    // replies that are not 200; from it on the status is kept and the text names it.
    const Case cases[] = {{200, ""},         {201, ""},         {204, ""},
                          {399, ""},         {400, "HTTP 400"}, {401, "HTTP 401"},
                          {404, "HTTP 404"}, {500, "HTTP 500"}, {503, "HTTP 503"}};
    CurlHttp http;
    for (const Case& c : cases) {
        const HttpResponse r =
            Fetch(http, {"GET", server.Url("/status/" + std::to_string(c.status)), {}, std::nullopt});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.error, c.error) << c.status;
        EXPECT_EQ(r.Failed(), c.status >= 400);
    }
}

TEST_F(CurlHttpServed, RefusedConnectionIsAFailureWithErrorText) {
    CurlHttp http;
    const HttpResponse r = Fetch(
        http, {"GET", "http://127.0.0.1:" + std::to_string(testing::UnusedPort()) + "/x", {}, std::nullopt});
    EXPECT_TRUE(r.Failed());
    // Stays 0 because no reply came, which tells a failed connection from a server that answered
    // with an error.
    EXPECT_EQ(r.status, 0);
    // The first letter is left out so that both "Connect" and "connect" match, since the wording
    // comes from curl.
    EXPECT_NE(r.error.find("onnect"), std::string::npos) << r.error;
}

TEST_F(CurlHttpServed, FiftyRequestsStartedInOneFrameRunSideBySideOverAFewConnections) {
    CurlHttp http;
    std::vector<std::shared_ptr<HttpRequest>> requests;
    for (int i = 0; i < 50; ++i)
        requests.push_back(http.Send({"GET", server.Url("/slow"), {}, std::nullopt}));
    // Requests that still wait for a connection count as in flight too, even before the first
    // poll.
    EXPECT_EQ(http.InFlight(), 50u);
    ASSERT_TRUE(PollUntil(http, [&] {
        return std::all_of(requests.begin(), requests.end(), [](const auto& r) { return r->Done(); });
    }));
    // Read only after every request is done, and the error text is printed with a mismatch.
    for (const auto& r : requests) EXPECT_EQ(r->Response().Text(), "slow") << r->Response().error;
    EXPECT_EQ(http.InFlight(), 0u);
    // One after another the server would never see two at once; all at once it would see fifty.
    EXPECT_GE(maxConcurrent.load(), CurlHttp::MaxConnectionsPerHost - 2);
    // The upper bound is exact, while the lower one above leaves room for two handlers that did
    // not happen to overlap with the rest.
    EXPECT_LE(maxConcurrent.load(), CurlHttp::MaxConnectionsPerHost);
}

TEST_F(CurlHttpServed, RequestsWaitingForAConnectionCanBeGivenUpAndHoldNoOtherHostBack) {
    CurlHttp http;
    std::vector<std::shared_ptr<HttpRequest>> requests;
    // Three times the limit: one third can run at once, the second waits its turn and the last is
    // given up below.
    const int sent = 3 * static_cast<int>(CurlHttp::MaxConnectionsPerHost);
    for (int i = 0; i < sent; ++i)
        requests.push_back(http.Send({"GET", server.Url("/slow"), {}, std::nullopt}));
    // The last third waits for a connection; given up, it never reaches the server.
    const auto kept = static_cast<std::size_t>(2 * CurlHttp::MaxConnectionsPerHost);
    // Cancelled before the first poll, and the count right below shows that a cancelled request
    // leaves the client at once.
    for (std::size_t i = kept; i < requests.size(); ++i) requests[i]->Cancel();
    EXPECT_EQ(http.InFlight(), kept);
    // Another host (the same server under another name) is not queued behind this one's.
    std::string other = server.Url("/status/200");
    other.replace(other.find("127.0.0.1"), 9, "localhost");
    auto elsewhere = http.Send({"GET", other, {}, std::nullopt});
    ASSERT_TRUE(PollUntil(http, [&] { return elsewhere->Done(); }));
    EXPECT_EQ(elsewhere->Response().status, 200) << elsewhere->Response().error;
    // The last request kept has to wait for a second round of 200 ms replies, so it is still open
    // if the other host's quick reply really went past the queue.
    EXPECT_FALSE(requests[kept - 1]->Done()) << "the other host waited for this one's queue";
    ASSERT_TRUE(PollUntil(http, [&] {
        return std::all_of(requests.begin(), requests.begin() + static_cast<std::ptrdiff_t>(kept),
                           [](const auto& r) { return r->Done(); });
    }));
    for (std::size_t i = 0; i < kept; ++i) EXPECT_EQ(requests[i]->Response().Text(), "slow") << i;
    EXPECT_EQ(http.InFlight(), 0u);
    EXPECT_EQ(slowServed.load(), static_cast<int>(kept));
}

TEST_F(CurlHttpServed, BinaryBodiesArriveExactlyBothWays) {
    CurlHttp http;
    std::vector<std::uint8_t> body;
    // Covers each byte value, zero included, so anything that treats the body as text would cut or
    // change it.
    for (int i = 0; i < 70000; ++i) body.push_back(static_cast<std::uint8_t>(i % 256));
    const HttpResponse r = Fetch(http, {"POST", server.Url("/echo"), {}, body});
    ASSERT_FALSE(r.Failed()) << r.error;
    EXPECT_EQ(r.body, body);
    // The handler has answered by now, but the vector is still shared with the server's threads.
    std::lock_guard lock(mutex);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], std::string(body.begin(), body.end()));
}

TEST_F(CurlHttpServed, RedirectsAreFollowedOnlyToHttp) {
    CurlHttp http;
    const HttpResponse ok = Fetch(http, {"GET", server.Url("/to-ok"), {}, std::nullopt});
    EXPECT_FALSE(ok.Failed()) << ok.error;
    EXPECT_EQ(ok.Text(), "status body");
    // The server is reached over HTTP and then points at a local file; following that would let a
    // remote reply choose what is read from this machine.
    const HttpResponse toFile = Fetch(http, {"GET", server.Url("/to-file"), {}, std::nullopt});
    EXPECT_TRUE(toFile.Failed());
    // The failure flag alone would not show that nothing of the file came through, so the body is
    // checked as well.
    EXPECT_EQ(toFile.body.size(), 0u) << toFile.Text();
}

TEST_F(CurlHttpServed, ReplyLargerThanTheLimitFails) {
    CurlHttpOptions options;
    // The reply has 5000 bytes. This limit belongs to the client and applies here because the
    // request states none of its own.
    options.maxResponseBytes = 1000;
    CurlHttp http(options);
    const HttpResponse r = Fetch(http, {"GET", server.Url("/big"), {}, std::nullopt});
    EXPECT_TRUE(r.Failed());
    EXPECT_NE(r.error.find("larger"), std::string::npos) << r.error;
}

// Each request is held to the cap it states, larger or smaller than the client's own default,
// and one that states none to the default of a mebibyte; a reply without an end fails at its
// cap, and one that announces more than its cap fails on its head (its server sends no body
// byte: waiting for one would end as a cut transfer, not as a reply too large).
TEST_F(CurlHttpServed, EveryReplyIsHeldToItsRequestsCapOrTheDefaultMebibyte) {
    ASSERT_EQ(ReplyCaps::Default, std::size_t{1} << 20);
    struct Case {
        const char* path;
        std::optional<std::size_t> cap;
        bool fails;
    };
    const std::string mebibyte = std::to_string(ReplyCaps::Default);
    const std::string justOver = std::to_string(ReplyCaps::Default + 1);
    // A cap is inclusive: 1000 bytes pass a cap of 1000 and 1001 do not, and the learning record's
    // cap sits at 65536 in the same way. The 3000000 bytes that pass as sentence audio fail under
    // the default, so a stated cap can raise the limit as well as lower it.
    const Case cases[] = {
        {"/bytes/1000", 1000, false},
        {"/bytes/1001", 1000, true},
        {"/bytes/65537", ReplyCaps::LearningRecord, true},
        {"/bytes/65536", ReplyCaps::LearningRecord, false},
        {"/bytes/3000000", ReplyCaps::SentenceAudio, false},
        {"/bytes/3000000", std::nullopt, true},
        {"/endless", ReplyCaps::LearningRecord, true},
        {"/endless", std::nullopt, true},
        {"/announced", ReplyCaps::SentenceAudio, true},
    };
    CurlHttp http;
    for (const Case& c : cases) {
        HttpRequestSpec spec{"GET", server.Url(c.path), {}, std::nullopt};
        spec.maxResponseBytes = c.cap;
        const HttpResponse r = Fetch(http, spec);
        EXPECT_EQ(r.Failed(), c.fails) << c.path << ": " << r.error;
        if (!c.fails) continue;
        const std::size_t cap = c.cap.value_or(ReplyCaps::Default);
        // Comparing the full text shows which cap was in force and that the failure is not a stall
        // or a cut connection, which would also set Failed.
        EXPECT_EQ(r.error, "reply larger than " + std::to_string(cap) + " bytes") << c.path;
        // What was kept of an oversized reply stays within the cap too, so a failing request does
        // not hold more memory than a good one may.
        EXPECT_LE(r.body.size(), cap) << c.path;
    }
    // The edge of the default: 1048576 bytes are accepted and one more is refused.
    const HttpResponse atTheDefault =
        Fetch(http, {"GET", server.Url("/bytes/" + mebibyte), {}, std::nullopt});
    EXPECT_FALSE(atTheDefault.Failed()) << atTheDefault.error;
    EXPECT_EQ(atTheDefault.body.size(), ReplyCaps::Default);
    EXPECT_TRUE(Fetch(http, {"GET", server.Url("/bytes/" + justOver), {}, std::nullopt}).Failed());
}

TEST_F(CurlHttpServed, StalledTransferFailsAfterTheStallLimit) {
    CurlHttpOptions options;
    // Well under the five seconds or so for which the handler keeps silent, so the failure comes
    // from the client's limit and not from the end of the reply.
    options.stallTimeout = 1s;
    CurlHttp http(options);
    const HttpResponse r = Fetch(http, {"GET", server.Url("/stall"), {}, std::nullopt});
    EXPECT_TRUE(r.Failed());
    EXPECT_FALSE(r.error.empty());
}

TEST_F(CurlHttpServed, ShuttingDownFailsWhatIsStillInFlight) {
    std::shared_ptr<HttpRequest> request;
    {
        // Goes out of scope with the request still open, while the shared pointer outside keeps
        // the request itself readable.
        CurlHttp http;
        request = http.Send({"GET", server.Url("/stall"), {}, std::nullopt});
        http.Poll();
        EXPECT_FALSE(request->Done());
    }
    // Destroying the client finishes its requests as failed; code that still holds one would
    // otherwise wait for a Done that cannot come.
    ASSERT_TRUE(request->Done());
    EXPECT_TRUE(request->Response().Failed());
}

class LocalFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep directories apart when several test processes
        // run at the same time.
        dir = std::filesystem::temp_directory_path() /
              ("quillora-http-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

TEST_F(LocalFile, FileAddressesReadTheFileWhole) {
    const std::filesystem::path path = dir / "myfile.wav";
    std::string bytes = "RIFF";
    // A period of 251 does not divide the usual buffer sizes, so a chunk read twice or left out
    // would not go unnoticed.
    for (int i = 0; i < 100000; ++i) bytes.push_back(static_cast<char>(i % 251));
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before it is fetched.
    std::ofstream(path, std::ios::binary) << bytes;
    CurlHttp http;
    // The last field is what permits a local file; the same address without it is refused below.
    const HttpResponse r = Fetch(http, {"GET", "file://" + path.string(), {}, std::nullopt, true});
    ASSERT_FALSE(r.Failed()) << r.error;
    EXPECT_EQ(r.Text(), bytes);
    // The same address as an ordinary request (say, an audio address from a reply) is refused.
    const HttpResponse remote = Fetch(http, {"GET", "file://" + path.string(), {}, std::nullopt});
    EXPECT_TRUE(remote.Failed());
    EXPECT_TRUE(remote.body.empty());
}

TEST_F(LocalFile, OnlyRegularFilesAreReadLocally) {
    const std::filesystem::path fifo = dir / "pipe";
    // Nobody opens the pipe for writing, so an ordinary open for reading would block.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    CurlHttp http;
    // A pipe or a device would stall the frame loop inside curl's synchronous file read.
    for (const std::string& url : {"file://" + fifo.string(), std::string("file:///dev/zero"),
                                   "file://" + dir.string(), std::string("http://127.0.0.1:1/x")}) {
        // Each of these sets the permission for local files, and even so a pipe, a device, a
        // directory and an HTTP address are refused: the permission covers regular files only.
        HttpRequestSpec spec{"GET", url, {}, std::nullopt, true};
        const auto request = http.Send(spec);
        // Checked without a poll: the refusal comes out of Send itself, before a transfer could
        // block. ASSERT stops here because the response of an unfinished request would say
        // nothing.
        ASSERT_TRUE(request->Done()) << url;
        EXPECT_TRUE(request->Response().Failed()) << url;
    }
}

TEST_F(LocalFile, BlanksAndNonAsciiInThePathAreRead) {
    const std::filesystem::path sub = dir / "cache dir" / "caf\xc3\xa9";
    std::filesystem::create_directories(sub);
    std::ofstream(sub / "0temp.wav", std::ios::binary) << "RIFF-bytes";
    CurlHttp http;
    // The address carries the blank and the accented letter as they are in the path, so any
    // encoding it goes through must lead back to the same file name.
    const HttpResponse r =
        Fetch(http, {"GET", "file://" + (sub / "0temp.wav").string(), {}, std::nullopt, true});
    ASSERT_FALSE(r.Failed()) << r.error;
    EXPECT_EQ(r.Text(), "RIFF-bytes");
}

TEST_F(LocalFile, MissingFileIsAFailure) {
    CurlHttp http;
    const HttpResponse r =
        Fetch(http, {"GET", "file://" + (dir / "none.wav").string(), {}, std::nullopt, true});
    EXPECT_TRUE(r.Failed());
    // The text matters as well as the flag, since it is what tells a caller why the read failed.
    EXPECT_FALSE(r.error.empty());
}

TEST(CurlHttp, RequestsThatCannotStartFailAtOnce) {
    struct Case {
        HttpRequestSpec spec;
        const char* why;
    };
    // A line break inside a value would end that header and start another, here "Injected", so
    // such a value has to be refused before it reaches the wire. The blank and the empty name
    // would likewise give a malformed header line.
    const Case cases[] = {
        {{"GET", "http://127.0.0.1:1/", {{"X-Bad", "a\r\nInjected: yes"}}, std::nullopt},
         "line break in a value"},
        {{"GET", "http://127.0.0.1:1/", {{"Bad Name", "v"}}, std::nullopt}, "blank in a name"},
        {{"GET", "http://127.0.0.1:1/", {{"", "v"}}, std::nullopt}, "empty name"},
        {{"", "http://127.0.0.1:1/", {}, std::nullopt}, "no method"},
    };
    CurlHttp http;
    for (const Case& c : cases) {
        const auto request = http.Send(c.spec);
        // Done straight after Send, with no poll, so a caller must be ready for a request that is
        // finished as soon as it gets it.
        EXPECT_TRUE(request->Done()) << c.why;
        EXPECT_TRUE(request->Response().Failed()) << c.why;
    }
    // Requests refused at the start do not stay behind in the count.
    EXPECT_EQ(http.InFlight(), 0u);
}

TEST(CurlHttp, OtherSchemesAreRefused) {
    CurlHttp http;
    // The last entry has no scheme at all. Left to itself, curl guesses HTTP for such an address,
    // yet it has to fail like the others.
    for (const char* url : {"ftp://127.0.0.1/x", "gopher://127.0.0.1/x", "dict://127.0.0.1/x", "not a url"}) {
        const HttpResponse r = Fetch(http, {"GET", url, {}, std::nullopt});
        EXPECT_TRUE(r.Failed()) << url;
        EXPECT_FALSE(r.error.empty()) << url;
    }
}

}  // namespace
}  // namespace quillora
