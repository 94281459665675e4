// Limits and logging: bodies over 16 MiB are refused before they are read, and every
// request leaves one log line with method, path, status and time, never the query or token.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "tests/services/service_fixture.hpp"

namespace quillora::services::testing {
namespace {

using RequestLimitsTest = ServiceTest;

TEST_F(RequestLimitsTest, ABodyOverTheLimitIsRefusedWith413) {
    const std::string ers = "/SarvettoAPI/api/LessonModule/M101/Sentences/1/ERS";
    // Only the head is sent: the refusal must come without reading 17 MiB first.
    const auto announced = SendRaw(
        Service().Port(),
        "POST " + ers + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + Service().DemoToken() +
            "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string((16u << 20) + 1) +
            "\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(announced.status, 413);
    EXPECT_EQ(nlohmann::json::parse(announced.body)["code"], 413);

    // Just under the limit is read (and then refused for what it is, not for its size).
    auto client = Service().Client();
    const std::string nearly((16u << 20) - 64, ' ');
    const auto res = client.Post(
        ers, {{"X-HTTP-Method-Override", "POST"}, {"Authorization", "Bearer " + Service().DemoToken()}},
        nearly, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400);
}

TEST_F(RequestLimitsTest, AChunkedBodyOverTheLimitIsRefused) {
    std::string request =
        "POST /SarvettoAPI/api/LessonModule/M101/Sentences/1/ERS HTTP/1.1\r\n"
        "Host: 127.0.0.1\r\nAuthorization: Bearer " +
        Service().DemoToken() + "\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    const std::string chunk(1 << 20, 'x');
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
    for (int i = 0; i < 17; ++i) request += size + chunk + "\r\n";
    request += "0\r\n\r\n";
    const auto reply = SendRaw(Service().Port(), request, 20);
    // Without a length up front the body is read up to the limit and then refused; the
    // library answers that with a 400.
    EXPECT_TRUE(reply.status == 413 || reply.status == 400) << reply.status;
    auto client = Service().Client();
    const auto list = client.Get("/SarvettoAPI/api/Learner/Records", Service().DemoHeaders());
    ASSERT_TRUE(list);
    EXPECT_TRUE(nlohmann::json::parse(list->body)["data"].empty());
}

TEST_F(RequestLimitsTest, EachRequestIsLoggedWithoutQueryOrToken) {
    auto client = Service().Client();
    ASSERT_TRUE(client.Get("/SarvettoAPI/api/Lesson/L101?secret=query", Service().DemoHeaders()));
    ASSERT_TRUE(client.Get("/SarvettoAPI/api/Lesson/L101"));  // no token: 401
    ASSERT_TRUE(client.Get("/dailysentence/2018/05/01.json"));
    // The request's id last: the one the reply's X-Request-Id carries.
    const std::regex shape(R"((GET|POST) /\S+ \d{3} \d+\.\d ms [0-9a-f]{24})");
    std::vector<std::string> lines;
    std::vector<std::string> requests;
    // The server writes its line once the reply is out, so the client may be first: wait a little.
    for (int attempt = 0; attempt < 200 && requests.size() < 3; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        lines = Service().LogLines();
        requests.clear();
        for (const auto& line : lines) {
            if (std::regex_match(line, shape)) requests.push_back(line);
        }
    }
    for (const auto& line : lines) {
        EXPECT_EQ(line.find(Service().DemoToken()), std::string::npos) << line;
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    }
    ASSERT_EQ(requests.size(), 3u);
    // Each worker writes its line after its reply, so lines of quick requests may swap places.
    for (const char* expected :
         {"GET /SarvettoAPI/api/Lesson/L101 200 ", "GET /SarvettoAPI/api/Lesson/L101 401 ",
          "GET /dailysentence/2018/05/01.json 200 "}) {
        const auto found = std::count_if(requests.begin(), requests.end(), [&](const std::string& line) {
            return line.rfind(expected, 0) == 0;
        });
        EXPECT_EQ(found, 1) << expected;
    }
}

TEST_F(RequestLimitsTest, ControlBytesInAPathCannotForgeALogLine) {
    const auto reply = SendRaw(Service().Port(),
                               "GET /media/x%0aGET%20/forged%20200 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                               "Connection: close\r\n\r\n");
    EXPECT_EQ(reply.status, 400);
    for (const auto& line : Service().LogLines()) {
        EXPECT_EQ(line.find('\n'), std::string::npos);
        EXPECT_EQ(line.rfind("GET /forged", 0), std::string::npos) << line;
    }
}

TEST_F(RequestLimitsTest, ASecondServiceCannotTakeTheSamePort) {
    auto options = Options();
    options.port = Service().Port();
    options.dataDir = MakeTempDir();
    options.host = "127.0.0.1";
    std::string error;
    options.log = [](const std::string&) {};
    // Not RunningService: that one always asks for a free port.
    auto second = ServiceServer::Create(options, &error);
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(error.find("cannot listen"), std::string::npos) << error;
    std::filesystem::remove_all(options.dataDir);
}

}  // namespace
}  // namespace quillora::services::testing
